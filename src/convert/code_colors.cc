/*
 * Adjusts the token colours of highlighted code blocks so they stay readable on the background
 * each block actually shows. fitCodeColors picks an optional code palette and the page colour. For
 * each `pre` it first applies the palette to the block. It then uses forEachToken to visit every
 * span, reads the span's `color` with findColor, swaps in a scheme colour with schemeColorFor, and
 * raises contrast with readableOn. When a dark view is wanted, each token also gets dark-mode
 * attributes, fitted against the dark palette's `code_bg`.
 */
#include "convert/code_colors.h"

#include <functional>
#include <vector>

#include "css/rules.h"
#include "css/style_attribute.h"
#include "html/selector.h"
#include "markdown/highlighter.h"

namespace quillo::convert {

namespace {

// Strips only spaces and tabs, so a value written around other whitespace keeps it and will not
// match a scheme key.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Fixes the threshold at kMinCodeContrast so that the light and dark passes use the same rule.
std::string readableOn(std::string_view color, const Rgb& background) {
  return theme::readableOn(color, background, kMinCodeContrast);
}

// A token's colour on `background`: the palette's colour for its kind when
// a palette is chosen, else the dark scheme's on a dark block.
std::string schemeColorFor(std::string_view lightColor, const Rgb& background,
                           const highlight::CodePalette* palette) {
  // A chosen palette is used even on a light block; with no palette and a light background the
  // token keeps its highlighter colour.
  const std::unordered_map<std::string, std::string>* map = nullptr;
  if (palette != nullptr) {
    map = &palette->tokens;
  } else if (theme::isDark(background)) {
    map = &markdown::darkSchemeColors();
  }
  if (map == nullptr) return std::string(lightColor);
  // The key is the colour exactly as written in the style after trimming, so a colour the map does
  // not list passes through unchanged.
  auto it = map->find(std::string(lightColor));
  return it == map->end() ? std::string(lightColor) : it->second;
}

// Where the value of the token style's `color` declaration stands (the
// highlighter writes "color:#xxx;font-weight:bold").
struct ColorDecl {
  // Byte offsets into the style string the declarations were read from, so the caller can replace
  // the value in place.
  size_t valueStart = 0;
  size_t valueEnd = 0;
};

// Only the first `color` declaration counts. The offset arithmetic requires every declaration's
// value to be a view into `style` itself.
std::optional<ColorDecl> findColor(std::string_view style) {
  for (const css::StyleDeclaration& d : css::styleDeclarations(style)) {
    if (d.name != "color") continue;
    const auto start = static_cast<size_t>(d.value.data() - style.data());
    return ColorDecl{start, start + d.value.size()};
  }
  return std::nullopt;
}

// Finds spans at any depth, including line rows and gutter numbers; spans without a colour are
// then skipped by the caller. Siblings are visited in order but subtrees in stack order, which is
// fine because each span is edited on its own.
void forEachToken(html::Node* pre, const std::function<void(html::Node*)>& visit) {
  std::vector<html::Node*> stack{pre};
  while (!stack.empty()) {
    html::Node* n = stack.back();
    stack.pop_back();
    for (html::Node* c = n->firstChild(); c != nullptr; c = c->nextSibling()) {
      if (!c->isElement()) continue;
      if (c->isElement("span")) visit(c);
      stack.push_back(c);
    }
  }
}

}  // namespace

bool fitCodeColors(html::FragmentDoc& doc, const theme::Theme& theme, bool darkMode,
                   std::string_view codeTheme) {
  // An explicit `codeTheme` overrides the theme's choice; an empty one falls back to it.
  const std::string_view paletteName = codeTheme.empty() ? theme.CodeTheme : codeTheme;
  std::optional<highlight::CodePalette> palette;
  if (!paletteName.empty()) palette = markdown::codePalette(paletteName);
  // A page colour that is missing or does not parse counts as white, so blocks with no background
  // of their own are fitted against white.
  const Rgb page = parseColor(theme.Color("background", "#ffffff")).value_or(Rgb{255, 255, 255});
  std::optional<Rgb> darkBackground;
  if (const theme::Palette* dark = theme.Darkmode(); darkMode && dark != nullptr) {
    const std::string* codeBg = theme::paletteText(*dark, "code_bg");
    // A `code_bg` that is empty or absent means #2d2d2d; if that value does not parse, no
    // dark-mode attributes are written at all.
    darkBackground = parseColor(codeBg != nullptr && !codeBg->empty() ? *codeBg : "#2d2d2d");
  }
  for (html::Node* pre : html::find(doc, "pre")) {
    if (palette) {
      // The palette's own colours come first, so they win over the theme's.
      html::setAttr(
          pre, "style",
          css::mergeStyles("background: " + palette->background + "; color: " + palette->text +
                               "; " + std::string(html::getAttr(pre, "style")),
                           {}));
    }
    // Read after the palette merge, so a palette's background is the one the tokens are fitted
    // against.
    const Rgb background = backgroundOf(html::getAttr(pre, "style")).value_or(page);
    const highlight::CodePalette* tokens = palette ? &*palette : nullptr;
    forEachToken(pre, [&](html::Node* span) {
      std::string style(html::getAttr(span, "style"));
      auto decl = findColor(style);
      if (!decl) return;
      std::string light = std::string(trim(
          std::string_view(style).substr(decl->valueStart, decl->valueEnd - decl->valueStart)));
      // A token with a background of its own (a marked TODO, an error) is
      // read against that, in both views: the block's colour never shows
      // behind it.
      const std::optional<Rgb> own = backgroundOf(style);
      const Rgb& behind = own ? *own : background;
      std::string fitted = readableOn(own ? light : schemeColorFor(light, behind, tokens), behind);
      // The style is rewritten only when the colour actually changed, which leaves its original
      // formatting alone otherwise.
      if (fitted != light) {
        style.replace(decl->valueStart, decl->valueEnd - decl->valueStart, fitted);
        html::setAttr(span, "style", style);
      }
      if (darkBackground) {
        const Rgb& darkBehind = own ? *own : *darkBackground;
        html::setAttr(
            span, "data-darkmode-color",
            readableOn(own ? light : schemeColorFor(light, darkBehind, nullptr), darkBehind));
        html::setAttr(span, "data-darkmode-bgcolor", own ? theme::toHex(*own) : "transparent");
      }
    });
  }
  // For example, a theme naming "monokai" that codePalette does not know returns false, while no
  // name at all returns true.
  return paletteName.empty() || palette.has_value();
}

}  // namespace quillo::convert
