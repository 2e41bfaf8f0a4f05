// Indexed selector matching, as inlining uses it, against the matcher's own
// walk: for every selector, the elements the index picks and the elements
// Selector::findAll finds must be the same, in the same order. The input is
// "<selectors>\0<html>", one selector (or comma group) per line; without a
// NUL a small fixed article is used.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "css/element_index.h"
#include "html/fragment.h"
#include "html/selector.h"
#include "split_input.h"

namespace {

constexpr std::string_view kArticle =
    "<h2 id=\"t\" class=\"a b\">Title</h2><p class=\"a\">text <strong>bold</strong> "
    "<a href=\"x\" class=\"b  a\">link</a></p><section id=\"t\"><ul><li><p>item</p></li></ul>"
    "</section><pre><code class=\"c\">x</code></pre><blockquote><p class=\"A\">q</p>"
    "</blockquote><svg><foreignObject><p class=\"c\">f</p></foreignObject></svg>";

// Checking every candidate of a selector costs up to the tree's depth each;
// inputs whose check alone would take seconds are left to the walk.
constexpr size_t kMaxCheckWork = size_t{1} << 22;
constexpr size_t kMaxSelectors = 64;

[[noreturn]] void differ(std::string_view selector, const char* path,
                         const std::vector<quillo::html::Node*>& got,
                         const std::vector<quillo::html::Node*>& want) {
  std::fprintf(stderr, "selector \"%.*s\": %s found %zu elements, findAll %zu\n",
               static_cast<int>(selector.size()), selector.data(), path, got.size(), want.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillo;
  auto [input, html] = fuzz::splitAtNul(data, size, kArticle);
  auto doc = html::newFragmentDoc(html);
  if (!doc) return 0;
  html::Node* root = html::fragmentRoot(*doc);
  const css::ElementIndex index(root);

  size_t count = 0;
  while (!input.empty() && count < kMaxSelectors) {
    size_t end = input.find('\n');
    std::string_view text = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    auto selector = html::Selector::compile(text);
    if (!selector) continue;
    ++count;
    const std::vector<html::Node*> want = selector->findAll(root);

    // The path inlining takes: index or walk, whichever is cheaper.
    size_t work = 0;
    std::vector<html::Node*> got = index.query(*selector, work);
    if (got != want) differ(text, "query", got, want);

    // The index alone, even where inlining would walk.
    const std::vector<html::Node*>* candidates = index.candidates(*selector);
    if (candidates == nullptr || candidates->size() * (index.maxDepth() + 1) > kMaxCheckWork) {
      continue;
    }
    got.clear();
    for (html::Node* n : *candidates) {
      if (n != root && selector->matches(n)) got.push_back(n);
    }
    if (got != want) differ(text, "the index", got, want);
  }
  return 0;
}
