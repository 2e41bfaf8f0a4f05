// The stages of a conversion, in their fixed order, as one table.
#pragma once

#include <vector>

#include "convert/converter.h"
#include "convert/pipeline.h"
#include "theme/theme.h"

namespace quillo::convert {

// The stages that `options` and `theme` ask for, in order: images (their
// sources into result.Images), CJK punctuation out of bold text, lists,
// links to footnotes (notes always, links when asked), the theme's CSS
// inlined, WeChat fixes, dark mode (when asked and the theme has a dark
// palette), code colours, style variation (when asked or the theme wants
// it), the page around the article (into result.HTML), the AIGC footer (on
// the article and the page) and the digest of the final article (into
// result.Digest).
//
// A theme stylesheet that does not parse leaves the CSS stage out and adds
// the warning "theme css parse: <error>" to result.Warnings here. The stages
// hold references to `theme`, `options` and `result`, which must outlive
// them.
std::vector<Stage> conversionStages(const theme::Theme& theme, const ConvertOptions& options,
                                    ConvertResult& result);

}  // namespace quillo::convert
