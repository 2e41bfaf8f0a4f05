// Reading an element's `style` attribute. The input is "<style>\0<more>":
// the element's own style and a second style whose declarations a theme
// merges into it (without a NUL, the merge adds one fixed declaration).
// What must hold:
//  - every url() and string of a declaration that is kept (the first of its
//    name) comes out of the merge whole;
//  - the merged text reads back as the pairs it was written from, so a
//    second merge of nothing changes nothing, and the merged declarations
//    follow the element's own;
//  - merging list after list into one style equals merging into the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "css/rules.h"
#include "css/style_attribute.h"
#include "css/tokenizer.h"
#include "split_input.h"

namespace {

using namespace quillo::css;

[[noreturn]] void fail(const char* what, std::string_view style, std::string_view detail) {
  std::fprintf(stderr, "style attribute: %s\nstyle: %.*s\ngot:   %.*s\n", what,
               static_cast<int>(style.size()), style.data(), static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// The declarations of `style` as a theme rule would hold them.
CssProps propsOf(std::string_view style) {
  CssProps props;
  for (const StyleDeclaration& d : styleDeclarations(style)) {
    props.push_back({std::string(d.name), closeOpenEnd(d.value), false});
  }
  return props;
}

size_t offsetIn(std::string_view whole, std::string_view part) {
  return static_cast<size_t>(part.data() - whole.data());
}

// The url() and string tokens inside the first declaration of each name,
// those a browser ends at the end of the text aside (closing may change
// them).
void checkUrlsAndStringsKept(std::string_view style, const std::string& merged) {
  std::set<std::string_view> names;
  for (const StyleDeclaration& d : styleDeclarations(style)) {
    if (!names.insert(d.name).second) continue;
    const size_t begin = offsetIn(style, d.value);
    const size_t end = begin + d.value.size();
    Tokenizer tokens(style, OnParseError::kRecover);
    for (auto t = tokens.next(); t && t->kind != TokenKind::kEnd; t = tokens.next()) {
      if (t->begin < begin || t->end > end || t->unterminated) continue;
      if (t->kind != TokenKind::kUrl && t->kind != TokenKind::kString) continue;
      if (merged.find(style.substr(t->begin, t->end - t->begin)) == std::string::npos) {
        fail("a url or string is lost", style, merged);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [style, more] = quillo::fuzz::splitAtNul(data, size, "color: red");
  const CssProps props = propsOf(more);

  const std::string own = mergeStyles(style, {});
  checkUrlsAndStringsKept(style, own);
  if (mergeStyles(own, {}) != own) fail("merged text does not read back", style, own);

  const std::string merged = mergeStyles(style, props);
  if (!merged.starts_with(own)) fail("the element's own declarations moved", style, merged);
  if (mergeStyles(merged, {}) != merged) fail("merged text does not read back", style, merged);

  MergedStyle step(style);
  step.merge(props);
  step.merge(props);
  if (step.text() != mergeStyles(merged, props)) fail("step merge differs", style, step.text());
  return 0;
}
