// The theme stylesheet path: arbitrary CSS through inlineCSSRules, then the
// rules applied to an HTML fragment, which exercises the selector matcher.
// The input is "<css>\0<html>"; without a NUL a small fixed article is used.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/css_inline.h"
#include "css/inline_styles.h"
#include "html/fragment.h"
#include "split_input.h"
#include "theme/theme.h"

namespace {

constexpr std::string_view kArticle =
    "<h2 id=\"t\" class=\"a b\">Title</h2><p class=\"a\">text <strong>bold</strong> "
    "<a href=\"x\">link</a></p><section><ul><li><p>item</p></li></ul></section>"
    "<pre><code class=\"c\">x</code></pre><blockquote><p>q</p></blockquote>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillo;
  auto [input, html] = fuzz::splitAtNul(data, size, kArticle);
  theme::Theme theme;
  theme.Name = "fuzz";
  theme.BaseCSS.assign(input);
  theme.Colors.emplace("primary", theme::PaletteValue::text("#123456"));
  theme.Colors.emplace("text_color", theme::PaletteValue::text(""));
  auto rules = convert::inlineCSSRules(theme);
  if (!rules) return 0;
  auto doc = html::newFragmentDoc(html);
  if (!doc) return 0;
  auto styled = css::applyInlineStyles(*doc, *rules);
  if (styled) (void)html::renderFragment(*doc);
  return 0;
}
