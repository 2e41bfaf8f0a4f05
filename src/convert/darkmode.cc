/*
 * Adds the dark-mode attributes to the article. DarkColors builds two maps from light hex colours
 * to dark ones: one for text and one for backgrounds, paired by palette key. It also derives a
 * colour for any light one the maps do not list. injectDarkmode walks the tree depth-first,
 * carrying the inherited dark background and text colour. Only elements that set a colour or
 * background get attributes, and each child inherits what its parent ends up with.
 */
#include "convert/darkmode.h"

#include <algorithm>
#include <vector>

#include "css/style_attribute.h"

namespace quillo::convert {

namespace {

using theme::Rgb;

bool isBackgroundKey(std::string_view key) {
  // For example, "code_bg" and "background" pair backgrounds, while "primary" pairs text.
  return key == "background" || key.ends_with("_bg");
}

std::string darkText(const theme::Palette& palette, std::string_view key,
                     std::string_view fallback) {
  const std::string* value = theme::paletteText(palette, key);
  // An empty palette entry counts as missing and gets the fallback.
  return std::string(value != nullptr && !value->empty() ? std::string_view(*value) : fallback);
}

// A text colour for the dark page: the same hue, as light as it was dark.
Rgb mirroredText(const Rgb& light) {
  theme::Hsl hsl = theme::toHsl(light);
  // Only dark text is flipped. For example, lightness 0.2 becomes 0.8, while text at 0.5 or above
  // keeps its lightness.
  if (hsl.l < 0.5) hsl.l = 1 - hsl.l;
  return theme::fromHsl(hsl);
}

// A light background becomes its hue, faintly, over the dark page, so that
// a box or a chip stays a box; a dark one already suits the dark page.
Rgb tintedBackground(const Rgb& light, const Rgb& page) {
  if (theme::isDark(light)) return light;
  theme::Hsl hue = theme::toHsl(light);
  // Saturation is capped at 0.6 and lightness set to 0.5, then the colour is mixed with the dark
  // page at 0.14 so it stays faint.
  hue.s = std::min(hue.s, 0.6);
  hue.l = 0.5;
  return theme::mix(page, theme::fromHsl(hue), 0.14);
}

struct Inherited {
  Rgb background;
  std::string color;
};

}  // namespace

bool hasDarkPalette(const theme::Theme& theme) { return theme.Darkmode() != nullptr; }

DarkColors::DarkColors(const theme::Theme& theme, const theme::Palette& dark)
    : page_(darkText(dark, "background", "#191919")),
      pageText_(darkText(dark, "text", "#c8c8c8")),
      pageRgb_(theme::parseColor(page_).value_or(Rgb{25, 25, 25})) {
  std::vector<std::string_view> keys = {"text", "background"};
  // "text" and "background" are pushed first. Since emplace never overwrites, the first key to
  // claim a light colour wins.
  for (const auto& [key, value] : dark) keys.push_back(key);
  for (std::string_view key : keys) {
    const std::string* light = theme::paletteText(theme.Colors, key);
    const std::string* darkValue = theme::paletteText(dark, key);
    if (light == nullptr || darkValue == nullptr) continue;
    auto lightRgb = theme::parseColor(*light);
    // Both the light and the dark value must parse as colours, or the key pairs nothing.
    if (!lightRgb || !theme::parseColor(*darkValue)) continue;
    auto& pairs = isBackgroundKey(key) ? backgrounds_ : text_;
    // Pairs are keyed by the light colour's hex form, so text() and background() look up colours
    // in the same form.
    pairs.emplace(theme::toHex(*lightRgb), *darkValue);
  }
}

std::string DarkColors::text(const Rgb& light) const {
  auto it = text_.find(theme::toHex(light));
  return it != text_.end() ? it->second : theme::toHex(mirroredText(light));
}

std::string DarkColors::background(const Rgb& light) const {
  auto it = backgrounds_.find(theme::toHex(light));
  return it != backgrounds_.end() ? it->second : theme::toHex(tintedBackground(light, pageRgb_));
}

void injectDarkmode(html::FragmentDoc& doc, const theme::Theme& theme) {
  const theme::Palette* palette = theme.Darkmode();
  if (palette == nullptr) return;
  const DarkColors dark(theme, *palette);

  // Depth-first with what each element inherits: the dark background its
  // text stands on and the dark text colour in effect.
  std::vector<std::pair<html::Node*, Inherited>> stack;
  const Inherited page{theme::parseColor(dark.page()).value_or(Rgb{25, 25, 25}),
                       dark.pageText()};
  html::Node* root = html::fragmentRoot(doc);
  // Children are pushed last to first so that they are popped in document order.
  for (html::Node* c = root->lastChild(); c != nullptr; c = c->prevSibling()) {
    stack.emplace_back(c, page);
  }
  while (!stack.empty()) {
    auto [n, inherited] = std::move(stack.back());
    stack.pop_back();
    // `continue` skips the children too, so nothing inside an `svg` gets attributes.
    if (!n->isElement() || n->ns == "svg") continue;
    const std::string_view style = html::getAttr(n, "style");
    const std::string_view color = css::styleValue(style, "color");
    const std::optional<Rgb> background = theme::backgroundOf(style);
    if (!color.empty() || background) {
      std::string bg = "transparent";
      if (background) {
        bg = dark.background(*background);
        // A dark background that does not parse leaves the inherited one in place for the contrast
        // check.
        inherited.background = theme::parseColor(bg).value_or(inherited.background);
      }
      // A text colour that does not parse, such as "inherit", keeps the inherited dark text.
      if (auto light = theme::parseColor(color)) inherited.color = dark.text(*light);
      // Even an element that sets only a background gets a colour attribute: the inherited text,
      // made readable on its new background.
      inherited.color = theme::readableOn(inherited.color, inherited.background, kMinDarkContrast);
      html::setAttr(n, "data-darkmode-color", inherited.color);
      html::setAttr(n, "data-darkmode-bgcolor", bg);
    }
    for (html::Node* c = n->lastChild(); c != nullptr; c = c->prevSibling()) {
      // Each child gets its own copy of what this element resolved, so siblings do not affect one
      // another.
      stack.emplace_back(c, inherited);
    }
  }
}

}  // namespace quillo::convert
