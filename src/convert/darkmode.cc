#include "convert/darkmode.h"

#include <initializer_list>
#include <utility>

#include "html/selector.h"

namespace quillo::convert {

namespace {

// The palette's text under `key`, or `fallback` when it is missing, empty or
// not text.
std::string darkColor(const theme::Palette& palette, std::string_view key,
                      std::string_view fallback) {
  const std::string* value = theme::paletteText(palette, key);
  return std::string(value != nullptr && !value->empty() ? std::string_view(*value) : fallback);
}

void mark(html::FragmentDoc& doc, std::string_view selector,
          std::initializer_list<std::pair<std::string_view, std::string_view>> attrs) {
  for (html::Node* n : html::find(doc, selector)) {
    for (const auto& [key, value] : attrs) html::setAttr(n, key, value);
  }
}

}  // namespace

bool hasDarkPalette(const theme::Theme& theme) { return theme.Darkmode() != nullptr; }

void injectDarkmode(html::FragmentDoc& doc, const theme::Theme& theme) {
  const theme::Palette* palette = theme.Darkmode();
  if (palette == nullptr) return;
  const std::string text = darkColor(*palette, "text", "#c8c8c8");
  const std::string primary = darkColor(*palette, "primary", "#6aadff");

  for (html::Node* n : html::find(doc, "p, span, section")) {
    if (html::getAttr(n, "style").find("color") == std::string_view::npos) continue;
    html::setAttr(n, "data-darkmode-color", text);
    html::setAttr(n, "data-darkmode-bgcolor", "transparent");
  }
  // Headings read the same key as body text but fall back to a lighter grey.
  const std::string heading = darkColor(*palette, "text", "#e0e0e0");
  mark(doc, "h1, h2, h3, h4",
       {{"data-darkmode-color", heading}, {"data-darkmode-bgcolor", "transparent"}});
  const std::string codeBg = darkColor(*palette, "code_bg", "#2d2d2d");
  const std::string codeColor = darkColor(*palette, "code_color", "#d4d4d4");
  mark(doc, "pre", {{"data-darkmode-bgcolor", codeBg}, {"data-darkmode-color", codeColor}});
  mark(doc, "code", {{"data-darkmode-color", codeColor}});
  const std::string quoteBg = darkColor(*palette, "quote_bg", "#2a2a2a");
  mark(doc, "blockquote", {{"data-darkmode-bgcolor", quoteBg}, {"data-darkmode-color", text}});
  mark(doc, "strong", {{"data-darkmode-color", primary}});
}

std::expected<std::string, base::Error> injectDarkmode(std::string_view html,
                                                       const theme::Theme& theme) {
  if (!hasDarkPalette(theme)) return std::string(html);
  auto doc = html::newFragmentDoc(html);
  if (!doc) return std::unexpected(doc.error());
  injectDarkmode(*doc, theme);
  return html::renderFragment(*doc);
}

}  // namespace quillo::convert
