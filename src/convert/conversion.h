// One conversion from end to end: the Markdown rendered into one fragment
// tree, the stages editing that tree, and the HTML written from it once.
#pragma once

#include <expected>
#include <random>
#include <string>
#include <vector>

#include "base/error.h"
#include "convert/input.h"
#include "convert/loaded_theme.h"
#include "markdown/renderer.h"

namespace quillo::convert {

// Converts `input` with `theme`: the source prepared (byte-order mark and
// controls dropped, the title taken, level-one headings dropped, containers
// expanded when asked), rendered with `renderer`, the stages run in order
// (the table in stages.cc), the digest read from the tree and the HTML written once. The
// style variation draws from `random`. `input.ThemeName` is not looked at.
std::expected<ConvertResult, base::Error> convertArticle(const markdown::Renderer& renderer,
                                                         const LoadedTheme& theme,
                                                         const ConvertInput& input,
                                                         std::mt19937_64& random);

}  // namespace quillo::convert
