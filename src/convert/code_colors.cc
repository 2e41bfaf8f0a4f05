#include "convert/code_colors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "base/ascii.h"
#include "css/rules.h"
#include "css/style_attribute.h"
#include "html/selector.h"
#include "markdown/highlighter.h"

namespace quillo::convert {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

double channel(double v) {
  v /= 255.0;
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(const Rgb& c) {
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

// "#rrggbb", shortened to "#rgb" where every pair repeats, as the
// highlighter writes its colours.
std::string toHex(const Rgb& c) {
  auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
  std::string hex(buf);
  if (hex[1] == hex[2] && hex[3] == hex[4] && hex[5] == hex[6]) {
    return std::string{'#', hex[1], hex[3], hex[5]};
  }
  return hex;
}

bool isDark(const Rgb& c) { return luminance(c) < 0.18; }

// `color` on `background`, moved towards white or black in small steps until
// it is readable there. The hue is kept as far as the contrast allows.
std::string readableOn(std::string_view color, const Rgb& background) {
  auto parsed = parseColor(color);
  if (!parsed) return std::string(color);
  if (contrastRatio(*parsed, background) >= kMinCodeContrast) return std::string(color);
  const double target = isDark(background) ? 255.0 : 0.0;
  Rgb c = *parsed;
  for (int step = 1; step <= 20; ++step) {
    double t = step / 20.0;
    c = {parsed->r + (target - parsed->r) * t, parsed->g + (target - parsed->g) * t,
         parsed->b + (target - parsed->b) * t};
    if (contrastRatio(c, background) >= kMinCodeContrast) break;
  }
  return toHex(c);
}

// A token's colour on `background`: the palette's colour for its kind when
// a palette is chosen, else the dark scheme's on a dark block.
std::string schemeColorFor(std::string_view lightColor, const Rgb& background,
                           const highlight::CodePalette* palette) {
  const std::unordered_map<std::string, std::string>* map = nullptr;
  if (palette != nullptr) {
    map = &palette->tokens;
  } else if (isDark(background)) {
    map = &markdown::darkSchemeColors();
  }
  if (map == nullptr) return std::string(lightColor);
  auto it = map->find(std::string(lightColor));
  return it == map->end() ? std::string(lightColor) : it->second;
}

// Where the value of the token style's `color` declaration stands (the
// highlighter writes "color:#xxx;font-weight:bold").
struct ColorDecl {
  size_t valueStart = 0;
  size_t valueEnd = 0;
};

std::optional<ColorDecl> findColor(std::string_view style) {
  for (const css::StyleDeclaration& d : css::styleDeclarations(style)) {
    if (d.name != "color") continue;
    const auto start = static_cast<size_t>(d.value.data() - style.data());
    return ColorDecl{start, start + d.value.size()};
  }
  return std::nullopt;
}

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

std::optional<Rgb> parseColor(std::string_view text) {
  text = trim(text);
  if (text.starts_with('#')) {
    std::string_view hex = text.substr(1);
    if (hex.size() != 3 && hex.size() != 6) return std::nullopt;
    int d[6];
    for (size_t i = 0; i < hex.size(); ++i) {
      d[i] = base::hexDigitValue(hex[i]);
      if (d[i] < 0) return std::nullopt;
    }
    if (hex.size() == 3) return Rgb{d[0] * 17.0, d[1] * 17.0, d[2] * 17.0};
    return Rgb{d[0] * 16.0 + d[1], d[2] * 16.0 + d[3], d[4] * 16.0 + d[5]};
  }
  if (text.starts_with("rgb(")) {
    int r, g, b;
    std::string s(text);
    if (std::sscanf(s.c_str(), "rgb(%d ,%d ,%d )", &r, &g, &b) == 3)
      return Rgb{1.0 * r, 1.0 * g, 1.0 * b};
  }
  return std::nullopt;
}

std::optional<Rgb> backgroundOf(std::string_view style) {
  for (const css::StyleDeclaration& d : css::styleDeclarations(style)) {
    if (d.name != "background" && d.name != "background-color") continue;
    std::string_view value = d.value;
    // The colour is one word of the shorthand: "#1e293b", "#fff url(x)",
    // "rgb(1, 2, 3)".
    size_t word = 0;
    while (word < value.size()) {
      size_t stop = value.substr(word).starts_with("rgb(") ? value.find(')', word)
                                                           : value.find(' ', word);
      if (stop != std::string_view::npos && value[stop] == ')') ++stop;
      if (stop == std::string_view::npos) stop = value.size();
      if (auto c = parseColor(value.substr(word, stop - word))) return c;
      word = stop + 1;
    }
  }
  return std::nullopt;
}

double contrastRatio(const Rgb& a, const Rgb& b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool fitCodeColors(html::FragmentDoc& doc, const theme::Theme& theme, bool darkMode,
                   std::string_view codeTheme) {
  const std::string_view paletteName = codeTheme.empty() ? theme.CodeTheme : codeTheme;
  std::optional<highlight::CodePalette> palette;
  if (!paletteName.empty()) palette = markdown::codePalette(paletteName);
  const Rgb page = parseColor(theme.Color("background", "#ffffff")).value_or(Rgb{255, 255, 255});
  std::optional<Rgb> darkBackground;
  if (const theme::Palette* dark = theme.Darkmode(); darkMode && dark != nullptr) {
    const std::string* codeBg = theme::paletteText(*dark, "code_bg");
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
      if (fitted != light) {
        style.replace(decl->valueStart, decl->valueEnd - decl->valueStart, fitted);
        html::setAttr(span, "style", style);
      }
      if (darkBackground) {
        const Rgb& darkBehind = own ? *own : *darkBackground;
        html::setAttr(
            span, "data-darkmode-color",
            readableOn(own ? light : schemeColorFor(light, darkBehind, nullptr), darkBehind));
      }
    });
  }
  return paletteName.empty() || palette.has_value();
}

}  // namespace quillo::convert
