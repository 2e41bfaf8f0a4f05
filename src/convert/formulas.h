// The formula stage: each TeX formula of the article drawn as one
// self-contained SVG by MathJax, in the formula module.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "base/error.h"
#include "convert/drawings.h"
#include "html/fragment.h"

namespace quillo::convert {

// Replaces every formula placeholder (an element with data-formula, as the
// Markdown writer marks them) with its SVG: an inline formula stays on its
// line; a display formula is centred in a block of its own that scrolls
// sideways when the formula is wider than the column. A formula written
// several times is drawn once. An article without formulas never loads the
// module. An inline formula MathJax cannot read stays as typed, dollar signs
// included, with a warning in `warnings`; display formulas it cannot read
// fail the stage with a DrawingError (drawing_error.h) listing each of them.
// Each SVG placed is added to `drawn`.
std::expected<void, base::Error> drawFormulas(html::FragmentDoc& doc, Drawings& drawn,
                                              std::vector<std::string>& warnings);

}  // namespace quillo::convert
