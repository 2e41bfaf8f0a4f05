// The theme's stylesheet as inline-style rules: CSS variables replaced by
// palette values, then parsed and reduced to simple-selector rules.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "css/rules.h"
#include "theme/theme.h"

namespace quillo::convert {

// Replaces every "var(--name)" (blanks allowed inside the parentheses, no
// fallback argument) by the palette entry `name`, else `name` with each "-"
// turned into "_", when that entry is text, even empty text. Other
// references stay as written.
std::string resolveCSSVariables(const theme::Theme& theme, std::string_view css);

// The rule list of the theme's BaseCSS after resolving its variables; a
// stylesheet that does not parse gives "parse theme css: <parser message>".
std::expected<std::vector<css::CssRule>, base::Error> inlineCSSRules(const theme::Theme& theme);

}  // namespace quillo::convert
