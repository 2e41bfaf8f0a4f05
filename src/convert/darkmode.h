// The dark-mode stage: WeChat's dark reading mode recolours an article from
// the `data-darkmode-color` and `data-darkmode-bgcolor` attributes, so text,
// heading, code, quote and bold elements get them from the theme's dark
// palette. Inline styles are not changed.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"
#include "html/fragment.h"
#include "theme/theme.h"

namespace quillo::convert {

// True when the theme has a dark palette; without one the stage changes
// nothing.
bool hasDarkPalette(const theme::Theme& theme);

// Marks, in this order: `p, span, section` whose style contains "color"
// (text colour, transparent background); `h1`-`h4` (heading colour,
// transparent background); `pre` (code background, code colour); `code`
// (code colour); `blockquote` (quote background, text colour); `strong`
// (primary colour). Palette entries that are missing, empty or not text give
// fixed fallbacks.
void injectDarkmode(html::FragmentDoc& doc, const theme::Theme& theme);

}  // namespace quillo::convert
