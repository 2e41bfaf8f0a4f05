#include "convert/page_wrapper.h"

#include "convert/css_inline.h"
#include "css/rules.h"
#include "html/fragment.h"

namespace quillo::convert {

namespace {

// Only what makes the page: its size and margins belong to the reader's own
// page. Padding comes along, so that a theme with a page colour of its own
// keeps its text off the edge of that colour.
bool isPageProperty(std::string_view name) {
  return name.starts_with("background") || name == "color" || name.starts_with("font") ||
         name == "line-height" || name == "letter-spacing" || name.starts_with("padding") ||
         name == "word-wrap" || name == "overflow-wrap" || name == "word-break";
}

std::string darkText(const theme::Palette& palette, std::string_view key,
                     std::string_view fallback) {
  const std::string* value = theme::paletteText(palette, key);
  return std::string(value != nullptr && !value->empty() ? std::string_view(*value) : fallback);
}

}  // namespace

std::string pageStyle(const theme::Theme& theme) {
  auto rules = inlineCSSRules(theme);
  if (!rules) return {};
  css::CssProps page;
  for (const css::CssRule& rule : *rules) {
    if (rule.selector != "body") continue;
    for (const css::CssProp& prop : *rule.props) {
      if (isPageProperty(prop.name)) page.push_back(prop);
    }
  }
  return css::mergeStyles("", page);
}

std::string wrapInPage(std::string_view html, const theme::Theme& theme, bool darkMode) {
  std::string style = pageStyle(theme);
  // An empty article stays empty rather than becoming an empty page.
  if (style.empty() || html.empty()) return std::string(html);
  // The serializer writes the opening tag, so that quotes in font names and
  // any byte of a palette text come out escaped as in every other attribute.
  auto doc = html::newFragmentDoc("");
  if (!doc) return std::string(html);
  html::Node* section = html::newStyledElement(*doc, "section", style);
  const theme::Palette* dark = theme.Darkmode();
  if (darkMode && dark != nullptr) {
    html::setAttr(section, "data-darkmode-bgcolor", darkText(*dark, "background", "#191919"));
    html::setAttr(section, "data-darkmode-color", darkText(*dark, "text", "#c8c8c8"));
  }
  std::string open;
  if (!html::renderNode(section, open)) return std::string(html);
  open.resize(open.size() - std::string_view("</section>").size());
  std::string out;
  out.reserve(open.size() + html.size() + 10);
  out += open;
  out += html;
  out += "</section>";
  return out;
}

}  // namespace quillo::convert
