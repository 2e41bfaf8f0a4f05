// The formula stage: each TeX formula of the article drawn as one
// self-contained SVG by MathJax, in the formula module.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "convert/drawings.h"
#include "html/fragment.h"

namespace quillo::convert {

// What drawing one article's formulas may take. Past a limit the article is
// refused (a DrawingError naming the formula's line) and drawing stops; a
// real article comes nowhere near them (see the README's formula section).
struct FormulaLimits {
  size_t maxTexBytes = 20'000;           // one formula's TeX
  size_t maxSvgBytes = size_t{4} << 20;  // one formula's drawing
  std::chrono::milliseconds formulaTime{5'000};
  std::chrono::milliseconds articleTime{30'000};
  // Requested when the caller gives up: the formula being drawn is stopped
  // and the stage fails.
  std::stop_token stop;
};

// Replaces every formula placeholder (an element with data-formula, as the
// Markdown writer marks them) with its SVG: an inline formula stays on its
// line; a display formula is centred in a block of its own that scrolls
// sideways when the formula is wider than the column. A formula written
// several times is drawn once. An article without formulas never loads the
// module. An inline formula MathJax cannot read stays as typed, dollar signs
// included, with a warning in `warnings`; display formulas it cannot read
// fail the stage with a DrawingError (drawing_error.h) listing each of them;
// so does the first formula past a limit, inline or not, which ends the
// drawing. Each SVG placed is added to `drawn`.
std::expected<void, base::Error> drawFormulas(html::FragmentDoc& doc, Drawings& drawn,
                                              std::vector<std::string>& warnings,
                                              const FormulaLimits& limits = {});

}  // namespace quillo::convert
