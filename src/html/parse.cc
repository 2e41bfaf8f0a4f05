// newFragmentDoc: gumbo's HTML5 fragment parse in a `body` context, copied
// into a tree we own and can edit; gumbo's own output is freed right away.
// The jobs around it live beside this file: the memory cap (gumbo_parse),
// names rebuilt from the source (source_names, foreign_attributes), the
// noscript fixed point (noscript_text) and the copy (copy_tree).
#include <limits>

#include "html/copy_tree.h"
#include "html/fragment.h"
#include "html/gumbo_parse.h"
#include "html/markup_cost.h"
#include "html/noscript_text.h"

namespace quillo::html {

namespace {

// Under a second of the parser's attribute comparisons (one tag of 10 000
// attributes). Real markup stays far below: a hundred thousand tags of
// twenty attributes each cost 4e7.
constexpr size_t kMaxAttributeWork = 100'000'000;

// The parser's work for each new block grows with the nesting depth: 10 000
// levels parse in a fraction of a second, 200 000 take many minutes. Real
// articles nest a few dozen levels.
constexpr size_t kMaxNesting = 10'000;

base::Error parseError(const base::Error& cause) {
  return base::wrap(cause, "parse html fragment");
}

}  // namespace

std::expected<void, base::Error> checkFragmentInput(std::string_view html) {
  // Gumbo counts positions in 32 bits.
  if (html.size() >= std::numeric_limits<unsigned int>::max()) {
    return std::unexpected(parseError(
        base::errorf("input of %zu bytes is larger than the parser accepts", html.size())));
  }
  const MarkupCost cost = measureMarkup(html, kMaxNesting);
  if (cost.attributeWork > kMaxAttributeWork) {
    return std::unexpected(
        parseError(base::errorf("too many attributes to parse (%zu in one tag)", cost.largestTag)));
  }
  if (cost.depth > kMaxNesting) {
    return std::unexpected(
        parseError(base::errorf("markup nested deeper than %zu elements", kMaxNesting)));
  }
  return {};
}

std::expected<FragmentDoc, base::Error> newFragmentDoc(std::string_view html) {
  if (auto checked = checkFragmentInput(html); !checked) return std::unexpected(checked.error());
  NoscriptText noscript;
  bool rewritten = false;
  GumboTree tree = parseWithRawNoscript(html, noscript, rewritten);
  if (tree.parserFailed) {
    return std::unexpected(parseError(
        base::errorf("the HTML parser library failed an internal check on this markup")));
  }
  if (tree.output == nullptr || tree.output->root == nullptr) {
    return std::unexpected(parseError(
        base::errorf("the markup of %zu bytes builds a tree larger than the %zu MB allowed for it",
                     html.size(), gumboMemoryLimit(html.size()) >> 20)));
  }
  FragmentDoc doc;
  copyGumboTree(*tree.output, rewritten ? &noscript : nullptr,
                rewritten ? noscript.input.data() : html.data(), doc);
  return doc;
}

}  // namespace quillo::html
