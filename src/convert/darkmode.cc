#include "convert/darkmode.h"

#include <initializer_list>

#include "base/ascii.h"

namespace quillo::convert {

namespace {

// The palette's text under `key`, or `fallback` when it is missing, empty or
// not text.
std::string darkColor(const theme::Palette& palette, std::string_view key,
                      std::string_view fallback) {
  const std::string* value = theme::paletteText(palette, key);
  return std::string(value != nullptr && !value->empty() ? std::string_view(*value) : fallback);
}

// Tag names as the selector matcher compares them: ASCII case ignored, in
// any namespace.
bool tagIs(const html::Node* n, std::string_view tag) {
  return base::equalsIgnoreAsciiCase(n->data, tag);
}

bool tagIsOneOf(const html::Node* n, std::initializer_list<std::string_view> tags) {
  for (std::string_view tag : tags) {
    if (tagIs(n, tag)) return true;
  }
  return false;
}

}  // namespace

bool hasDarkPalette(const theme::Theme& theme) { return theme.Darkmode() != nullptr; }

void injectDarkmode(html::FragmentDoc& doc, const theme::Theme& theme) {
  const theme::Palette* palette = theme.Darkmode();
  if (palette == nullptr) return;
  const std::string text = darkColor(*palette, "text", "#c8c8c8");
  const std::string primary = darkColor(*palette, "primary", "#6aadff");
  // Headings read the same key as body text but fall back to a lighter grey.
  const std::string heading = darkColor(*palette, "text", "#e0e0e0");
  const std::string codeBg = darkColor(*palette, "code_bg", "#2d2d2d");
  const std::string codeColor = darkColor(*palette, "code_color", "#d4d4d4");
  const std::string quoteBg = darkColor(*palette, "quote_bg", "#2a2a2a");

  // The element groups share no tag, so one walk in document order gives
  // every element the same attributes, in the same order, as a query per
  // group would.
  html::Node* root = html::fragmentRoot(doc);
  for (html::Node* n = root->firstChild(); n != nullptr; n = html::nextInSubtree(n, root)) {
    if (n->isElement()) {
      if (tagIsOneOf(n, {"p", "span", "section"})) {
        if (html::getAttr(n, "style").find("color") != std::string_view::npos) {
          html::setAttr(n, "data-darkmode-color", text);
          html::setAttr(n, "data-darkmode-bgcolor", "transparent");
        }
      } else if (tagIsOneOf(n, {"h1", "h2", "h3", "h4"})) {
        html::setAttr(n, "data-darkmode-color", heading);
        html::setAttr(n, "data-darkmode-bgcolor", "transparent");
      } else if (tagIs(n, "pre")) {
        html::setAttr(n, "data-darkmode-bgcolor", codeBg);
        html::setAttr(n, "data-darkmode-color", codeColor);
      } else if (tagIs(n, "code")) {
        html::setAttr(n, "data-darkmode-color", codeColor);
      } else if (tagIs(n, "blockquote")) {
        html::setAttr(n, "data-darkmode-bgcolor", quoteBg);
        html::setAttr(n, "data-darkmode-color", text);
      } else if (tagIs(n, "strong")) {
        html::setAttr(n, "data-darkmode-color", primary);
      }
    }
  }
}

}  // namespace quillo::convert
