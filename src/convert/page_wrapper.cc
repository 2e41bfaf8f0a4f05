#include "convert/page_wrapper.h"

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

// Only empty text writes as nothing: every element and comment has tags.
bool writesNothing(const html::Node* root) {
  for (const html::Node* n = root->firstChild(); n != nullptr; n = n->nextSibling()) {
    if (!n->isText() || !n->data.empty()) return false;
  }
  return true;
}

}  // namespace

std::string pageStyle(const std::vector<css::CssRule>& rules) {
  css::CssProps page;
  for (const css::CssRule& rule : rules) {
    if (rule.selector != "body") continue;
    for (const css::CssProp& prop : *rule.props) {
      if (isPageProperty(prop.name)) page.push_back(prop);
    }
  }
  return css::mergeStyles("", page);
}

html::Node* wrapInPage(html::FragmentDoc& doc, std::string_view style, const theme::Theme& theme,
                       bool darkMode) {
  html::Node* root = html::fragmentRoot(doc);
  // An empty article stays empty rather than becoming an empty page.
  if (style.empty() || writesNothing(root)) return nullptr;
  html::Node* section = html::newStyledElement(doc, "section", style);
  const theme::Palette* dark = theme.Darkmode();
  if (darkMode && dark != nullptr) {
    html::setAttr(section, "data-darkmode-bgcolor", darkText(*dark, "background", "#191919"));
    html::setAttr(section, "data-darkmode-color", darkText(*dark, "text", "#c8c8c8"));
  }
  html::moveChildren(root, section);
  html::appendChild(root, section);
  return section;
}

}  // namespace quillo::convert
