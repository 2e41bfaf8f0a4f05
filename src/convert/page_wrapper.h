// The article's page: WeChat shows an article on its own white page, so the
// theme's page styles (the `body` rule: background, text colour, font) travel
// on one `section` around the whole article. Without it a dark theme's light
// text would land on white.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "css/rules.h"
#include "html/fragment.h"
#include "theme/theme.h"

namespace quillo::convert {

// The page style: the declarations of the theme's `body` rules whose
// property is a background, `color`, a font property, `line-height` or a
// word-wrapping property, in stylesheet order, first occurrence winning.
// Empty when there are none.
std::string pageStyle(const std::vector<css::CssRule>& rules);

// Moves the whole document into a <section style="`style`"> and returns it.
// With dark mode the section also carries the dark palette's `background`
// and `text` as its dark-mode colours. Without a style, or for a document
// that writes as nothing, the document stays as it is: nullptr.
html::Node* wrapInPage(html::FragmentDoc& doc, std::string_view style, const theme::Theme& theme,
                       bool darkMode);

}  // namespace quillo::convert
