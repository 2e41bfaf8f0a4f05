// Colour arithmetic for themes: reading the colours of inline styles,
// WCAG contrast, and moving a colour until it reads on a background. The
// dark-mode stage and the code colours share it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillo::theme {

struct Rgb {
  double r = 0, g = 0, b = 0;  // 0-255
};

// "#rgb", "#rrggbb", "rgb(r, g, b)", "white" or "black"; nothing for
// anything else.
std::optional<Rgb> parseColor(std::string_view text);

// The first colour in a `background` or `background-color` declaration of
// an inline style ("#fff url(x)", a gradient's first stop), or nothing.
std::optional<Rgb> backgroundOf(std::string_view style);

// "#rrggbb", shortened to "#rgb" where every pair repeats.
std::string toHex(const Rgb& c);

// The WCAG relative luminance, from 0 (black) to 1 (white).
double luminance(const Rgb& c);

// The contrast ratio of two opaque colours, from 1 to 21.
double contrastRatio(const Rgb& a, const Rgb& b);

// Dark enough that light text is what reads on it.
bool isDark(const Rgb& c);

// `t` of the way from `a` to `b`.
Rgb mix(const Rgb& a, const Rgb& b, double t);

// Hue (0-360), saturation and lightness (0-1).
struct Hsl {
  double h = 0, s = 0, l = 0;
};
Hsl toHsl(const Rgb& c);
Rgb fromHsl(const Hsl& c);

// `color` on `background`, moved towards white (dark background) or black
// (light one) in small steps until it reaches `minContrast` there. The hue is
// kept as far as the contrast allows; text that is not a colour is returned
// as it is.
std::string readableOn(std::string_view color, const Rgb& background, double minContrast);

}  // namespace quillo::theme
