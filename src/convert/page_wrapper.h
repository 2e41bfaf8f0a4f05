// The article's page: WeChat shows an article on its own white page, so the
// theme's page styles (the `body` rule: background, text colour, font) travel
// on one `section` around the whole article. Without it a dark theme's light
// text would land on white.
#pragma once

#include <string>
#include <string_view>

#include "theme/theme.h"

namespace quillo::convert {

// The page style: the declarations of the theme's `body` rules whose
// property is a background, `color`, a font property, `line-height` or a
// word-wrapping property, in stylesheet order, first occurrence winning.
// Empty when the theme has none or its stylesheet does not parse.
std::string pageStyle(const theme::Theme& theme);

// `html` inside <section style="<pageStyle>">…</section>. With dark mode the
// section also carries the dark palette's `background` and `text` as its
// dark-mode colours. Without a page style, or for empty HTML, the HTML comes
// back unchanged.
std::string wrapInPage(std::string_view html, const theme::Theme& theme, bool darkMode);

}  // namespace quillo::convert
