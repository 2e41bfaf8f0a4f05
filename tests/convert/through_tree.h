// A tree stage as a text step: parse the HTML, run the stage, write the tree.
// Tests give their cases as text; the program itself never parses twice.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.h"
#include "html/fragment.h"

namespace quillo::convert::testing {

// `edit` takes a FragmentDoc& and returns void or std::expected<void, base::Error>.
// Parse, stage and write errors are returned unchanged.
template <class Edit>
std::expected<std::string, base::Error> throughTree(std::string_view html, Edit&& edit) {
  auto doc = html::newFragmentDoc(html);
  if (!doc) return std::unexpected(doc.error());
  if constexpr (std::is_void_v<std::invoke_result_t<Edit, html::FragmentDoc&>>) {
    edit(*doc);
  } else {
    if (auto done = edit(*doc); !done) return std::unexpected(done.error());
  }
  return html::renderFragment(*doc);
}

}  // namespace quillo::convert::testing
