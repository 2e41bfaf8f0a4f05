// The WeChat compatibility stage: the editor shows paragraphs without a
// colour in its own grey and lets preformatted text overflow, so paragraphs
// get the theme's text colour and `pre` blocks wrapping lines; a table wider
// than a phone would push the whole article sideways, so it scrolls in a box
// of its own.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"
#include "html/fragment.h"
#include "theme/theme.h"

namespace quillo::convert {

inline constexpr std::string_view kPreWrapStyle = "white-space: pre-wrap; word-wrap: break-word";
inline constexpr std::string_view kTableScrollStyle = "overflow-x: auto; max-width: 100%";

// Every `p` whose style does not contain "color" gets "color: <text colour>";
// every `pre` whose style does not contain "white-space" gets kPreWrapStyle.
// A non-empty style is extended after "; " without being parsed. Every
// `table` is put inside a <section style="kTableScrollStyle">, unless it
// already is the only element of one.
void applyWeChatFixes(html::FragmentDoc& doc, const theme::Theme& theme);

}  // namespace quillo::convert
