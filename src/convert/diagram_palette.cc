#include "convert/diagram_palette.h"

#include <cmath>

#include "theme/colors.h"

namespace quillo::convert {
namespace {

using theme::Rgb;

Rgb colorOf(const theme::Theme& theme, const char* key, const Rgb& fallback) {
  return theme::parseColor(theme.Color(key, "")).value_or(fallback);
}

// How much of a colour a box's tint takes: more on a dark page, where a
// faint tint vanishes.
double tintShare(bool dark, double light) { return dark ? light * 2 : light; }

}  // namespace

diagram::Palette diagramPalette(const theme::Theme& theme) {
  const Rgb page = colorOf(theme, "background", Rgb{255, 255, 255});
  const Rgb text = colorOf(theme, "text", Rgb{51, 51, 51});
  const Rgb primary = colorOf(theme, "primary", Rgb{37, 99, 235});
  const bool dark = theme::isDark(page);

  diagram::Palette p;
  p.text = theme::toHex(text);
  p.page = theme::toHex(page);
  p.border = theme::toHex(primary);
  p.fill = theme::toHex(theme::mix(page, primary, tintShare(dark, 0.12)));
  p.secondFill = theme::toHex(theme::mix(page, primary, tintShare(dark, 0.24)));
  p.thirdFill = theme::toHex(theme::mix(page, text, 0.06));
  p.chip = p.border;
  // Neighbouring slices far apart on the wheel; a grey primary (minimal)
  // still gives coloured slices, since only its hue is taken.
  theme::Hsl hue = theme::toHsl(primary);
  hue.s = std::max(0.45, std::min(hue.s, 0.7));
  hue.l = 0.5;
  constexpr int kOrder[] = {0, 5, 10, 3, 8, 1, 6, 11, 4, 9, 2, 7};
  for (int step : kOrder) {
    theme::Hsl h = hue;
    h.h = std::fmod(hue.h + step * 30.0, 360.0);
    p.series.push_back(theme::toHex(theme::mix(page, theme::fromHsl(h), tintShare(dark, 0.22))));
  }
  p.dark = dark;
  return p;
}

}  // namespace quillo::convert
