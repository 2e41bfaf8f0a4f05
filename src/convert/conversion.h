// One conversion from end to end: the Markdown rendered into one fragment
// tree, the stages editing that tree, and the HTML written from it once.
#pragma once

#include <expected>
#include <random>
#include <string>
#include <vector>

#include "base/error.h"
#include "convert/converter.h"
#include "css/rules.h"
#include "markdown/renderer.h"
#include "theme/theme.h"

namespace quillo::convert {

// A theme as the stages use it, with its stylesheet parsed once.
struct LoadedTheme {
  theme::Theme theme;
  // The stylesheet's inline rules, or "parse theme css: ..." when it does
  // not parse (the article then goes on without the theme's styles).
  std::expected<std::vector<css::CssRule>, base::Error> rules;
  std::string pageStyle;  // see page_wrapper.h
};

LoadedTheme loadTheme(theme::Theme theme);

// Converts `input` with `theme`: the source prepared (byte-order mark and
// controls dropped, the title taken, level-one headings dropped, containers
// expanded when asked), rendered with `renderer`, the stages run in order
// (stages.h), the digest read from the tree and the HTML written once. The
// style variation draws from `random`. `input.ThemeName` is not looked at.
std::expected<ConvertResult, base::Error> convertArticle(const markdown::Renderer& renderer,
                                                         const LoadedTheme& theme,
                                                         const ConvertInput& input,
                                                         std::mt19937_64& random);

}  // namespace quillo::convert
