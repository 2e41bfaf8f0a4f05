// Code colours that suit the block they stand in. The highlighter colours
// tokens for a light background ("github"); a theme whose code blocks are
// dark needs a dark scheme, and every token colour must stay readable
// (4.5:1) against the block's background, in the light view and, through
// `data-darkmode-color`, in WeChat's dark view.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "html/fragment.h"
#include "theme/colors.h"
#include "theme/theme.h"

namespace quillo::convert {

using theme::backgroundOf;
using theme::contrastRatio;
using theme::parseColor;
using theme::Rgb;

// The minimum contrast of code text against its block.
inline constexpr double kMinCodeContrast = 4.5;

// For every highlighted token inside a `pre`: on a dark block its colour is
// taken from the dark scheme; a colour still below kMinCodeContrast against
// the block is moved towards white (dark block) or black (light block) until
// it reaches it. A token with a background of its own is fitted against
// that background instead, in both views. A block without a background of
// its own stands on the theme's page (`background`, else white). With `darkMode` and a dark
// palette, each token also gets a `data-darkmode-color` fitted the same way
// to the palette's `code_bg`.
//
// A code palette (`codeTheme`, else the theme's CodeTheme; KSyntaxHighlighting's
// colour themes by name, ignoring case) gives every block its background and
// text colour and every token its colour for that kind of token, before the
// fitting. Returns false when the palette named is not known; the blocks are
// then fitted as without one.
bool fitCodeColors(html::FragmentDoc& doc, const theme::Theme& theme, bool darkMode,
                   std::string_view codeTheme = {});

}  // namespace quillo::convert
