// The HTML normalisation that the CommonMark conformance runner applies
// before comparing a renderer's output with an example's expected HTML:
// whitespace collapsed outside `pre` and dropped around block tags,
// attributes sorted, tag names lower-cased, character references decoded
// (and < > & " written back as references).
#pragma once

#include <string>
#include <string_view>

namespace quillo::testing {

std::string normalizeHtml(std::string_view html);

}  // namespace quillo::testing
