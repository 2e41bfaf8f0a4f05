// The dark-mode stage: WeChat's dark reading mode recolours an article from
// the `data-darkmode-color` and `data-darkmode-bgcolor` attributes and keeps
// the light colours of an element without them, so every element whose
// inline style sets a text colour or a background gets both, from the
// theme's dark palette. Inline styles are not changed.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "html/fragment.h"
#include "theme/colors.h"
#include "theme/theme.h"

namespace quillo::convert {

// The minimum contrast of dark-mode text against what is behind it.
inline constexpr double kMinDarkContrast = 4.5;

// True when the theme has a dark palette; without one the stage changes
// nothing.
bool hasDarkPalette(const theme::Theme& theme);

// The dark counterparts of a theme's light colours. A colour the theme names
// under a key of `colors` becomes the colour the dark palette names under
// the same key: text and backgrounds apart, since one light colour may be
// both ("primary" as a link and as a table head). Keys named "background"
// or ending in "_bg" pair backgrounds, every other key text; "text" and
// "background" win a tie, then keys in alphabetical order. A colour the
// theme does not pair is derived: text keeps its hue and mirrors its
// lightness, a light background becomes a faint tint of its hue over the
// dark page, a dark one stays.
class DarkColors {
 public:
  DarkColors(const theme::Theme& theme, const theme::Palette& dark);

  // The dark page and its text: the palette's `background` and `text`
  // (#191919 and #c8c8c8 without them).
  const std::string& page() const { return page_; }
  const std::string& pageText() const { return pageText_; }
  std::string text(const theme::Rgb& light) const;
  std::string background(const theme::Rgb& light) const;

 private:
  std::string page_;
  std::string pageText_;
  theme::Rgb pageRgb_;
  std::map<std::string, std::string, std::less<>> text_;         // light hex -> dark
  std::map<std::string, std::string, std::less<>> backgrounds_;  // light hex -> dark
};

// Walks the article in document order, outside drawings (an `svg` keeps
// its own colours). An element whose style sets `color` or a background
// colour gets `data-darkmode-color`, its text colour made readable
// (kMinDarkContrast) on the dark background behind it, and
// `data-darkmode-bgcolor`, its own dark background or "transparent". Text
// colours that are not colours ("inherit", "x") take the one in effect.
// Existing attributes are overwritten in their place.
void injectDarkmode(html::FragmentDoc& doc, const theme::Theme& theme);

}  // namespace quillo::convert
