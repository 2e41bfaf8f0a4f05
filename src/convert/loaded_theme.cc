/*
 * Parses the theme's stylesheet once and derives the page style from it; a stylesheet that fails
 * to parse yields an empty page style.
 */
#include "convert/loaded_theme.h"

#include <utility>

#include "convert/css_inline.h"
#include "convert/page_wrapper.h"

namespace quillo::convert {

LoadedTheme loadTheme(theme::Theme theme) {
  auto rules = inlineCSSRules(theme);
  std::string page = rules ? pageStyle(*rules) : std::string();
  return {std::move(theme), std::move(rules), std::move(page)};
}

}  // namespace quillo::convert
