// A theme as the stages use it: its stylesheet parsed once per converter.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "base/error.h"
#include "css/rules.h"
#include "theme/theme.h"

namespace quillo::convert {

struct LoadedTheme {
  theme::Theme theme;
  // The stylesheet's inline rules, or "parse theme css: ..." when it does
  // not parse (the article then goes on without the theme's styles).
  std::expected<std::vector<css::CssRule>, base::Error> rules;
  std::string pageStyle;  // see page_wrapper.h
};

LoadedTheme loadTheme(theme::Theme theme);

}  // namespace quillo::convert
