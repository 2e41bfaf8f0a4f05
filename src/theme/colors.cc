/*
 * Reads colour text into 0-255 RGB doubles, computes WCAG luminance and contrast, and converts
 * between RGB, HSL and hex. readableOn combines these steps. It parses a colour and tests its
 * contrast against the background. If that falls short, it mixes the colour towards white or black
 * and returns the result as hex.
 */
#include "theme/colors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/ascii.h"
#include "css/style_attribute.h"

namespace quillo::theme {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Turns an sRGB channel into linear light, using 0.03928 as the cutoff between the linear and
// power segments. For example, 255 gives 1.0 and 0 gives 0.
double channel(double v) {
  v /= 255.0;
  return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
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
    // Each short digit is scaled by 17, so "f" (15) becomes 255.
    if (hex.size() == 3) return Rgb{d[0] * 17.0, d[1] * 17.0, d[2] * 17.0};
    // Each pair is read as high*16+low, so "1e" gives 30.
    return Rgb{d[0] * 16.0 + d[1], d[2] * 16.0 + d[3], d[4] * 16.0 + d[5]};
  }
  if (text.starts_with("rgb(")) {
    int r, g, b;
    std::string s(text);
    // The spaces in the format let whitespace appear before each comma and before the closing
    // parenthesis. Values are taken as written, without clamping.
    if (std::sscanf(s.c_str(), "rgb(%d ,%d ,%d )", &r, &g, &b) == 3)
      return Rgb{1.0 * r, 1.0 * g, 1.0 * b};
  }
  // Only these two names are known, matched without regard to case.
  if (base::equalsIgnoreAsciiCase(text, "white")) return Rgb{255, 255, 255};
  if (base::equalsIgnoreAsciiCase(text, "black")) return Rgb{0, 0, 0};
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
      // An rgb( word runs to its closing parenthesis, which lets its inner spaces through. Any
      // other word ends at the next space. For "#fff url(x)", the first word is "#fff".
      size_t stop = value.substr(word).starts_with("rgb(") ? value.find(')', word)
                                                           : value.find(' ', word);
      // The ')' is kept in the word; the npos test runs first, so value[stop] is never read past
      // the end.
      if (stop != std::string_view::npos && value[stop] == ')') ++stop;
      if (stop == std::string_view::npos) stop = value.size();
      if (auto c = parseColor(value.substr(word, stop - word))) return c;
      // This skips the separator after the word. A word that is not a colour, such as "url(x)", is
      // passed over.
      word = stop + 1;
    }
  }
  return std::nullopt;
}

std::string toHex(const Rgb& c) {
  // Channels are clamped and rounded before formatting, so 300 gives "ff".
  auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); };
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
  std::string hex(buf);
  // "#ffcc00" becomes "#fc0".
  if (hex[1] == hex[2] && hex[3] == hex[4] && hex[5] == hex[6]) {
    return std::string{'#', hex[1], hex[3], hex[5]};
  }
  return hex;
}

double luminance(const Rgb& c) {
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

double contrastRatio(const Rgb& a, const Rgb& b) {
  double la = luminance(a), lb = luminance(b);
  // Black on white gives (1+0.05)/(0+0.05) = 21, and equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isDark(const Rgb& c) { return luminance(c) < 0.18; }

Rgb mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Hsl toHsl(const Rgb& c) {
  // Channels are normalised to 0-1 first.
  const double r = c.r / 255, g = c.g / 255, b = c.b / 255;
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  Hsl out{0, 0, (hi + lo) / 2};
  const double d = hi - lo;
  // A grey has no spread between channels, so hue and saturation stay 0.
  if (d <= 0) return out;
  out.s = d / (1 - std::abs(2 * out.l - 1));
  double h = hi == r ? std::fmod((g - b) / d, 6.0) : hi == g ? (b - r) / d + 2 : (r - g) / d + 4;
  // When red is the maximum and g<b, fmod yields a negative value; for example, -0.5 becomes -30
  // and wraps to 330.
  out.h = h * 60 < 0 ? h * 60 + 360 : h * 60;
  return out;
}

Rgb fromHsl(const Hsl& c) {
  const double chroma = (1 - std::abs(2 * c.l - 1)) * c.s;
  const double hp = std::fmod(c.h, 360.0) / 60;
  const double x = chroma * (1 - std::abs(std::fmod(hp, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  if (hp < 1) r = chroma, g = x;
  else if (hp < 2) r = x, g = chroma;
  else if (hp < 3) g = chroma, b = x;
  else if (hp < 4) g = x, b = chroma;
  else if (hp < 5) r = x, b = chroma;
  else r = chroma, b = x;
  // m adds back the lightness removed by the chroma split.
  const double m = c.l - chroma / 2;
  return {(r + m) * 255, (g + m) * 255, (b + m) * 255};
}

std::string readableOn(std::string_view color, const Rgb& background, double minContrast) {
  auto parsed = parseColor(color);
  if (!parsed) return std::string(color);
  // When the contrast is already enough, the original text is returned unchanged rather than as
  // hex.
  if (contrastRatio(*parsed, background) >= minContrast) return std::string(color);
  const Rgb target = isDark(background) ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
  Rgb c = *parsed;
  // The colour moves in 5% steps. If no step reaches minContrast, step 20 leaves c equal to the
  // target itself.
  for (int step = 1; step <= 20; ++step) {
    c = mix(*parsed, target, step / 20.0);
    if (contrastRatio(c, background) >= minContrast) break;
  }
  return toHex(c);
}

}  // namespace quillo::theme
