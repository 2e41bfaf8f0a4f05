// Mermaid diagrams: the fenced ```mermaid blocks of an article become SVG
// drawings that the WeChat editor keeps.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "convert/drawings.h"
#include "diagram/theme_variables.h"
#include "html/fragment.h"

namespace quillo::convert {

// Replaces every `pre` carrying data-diagram-source with the drawn diagram
// (a centred `section` holding the clean <svg>), drawn in `palette`. A diagram drawn before is
// taken from the drawing cache in ~/.quillo/cache/diagrams (diagram/cache.h);
// the rest are drawn in one browser launch and kept there. Without Chromium or Mermaid: strips the
// data-diagram-* attributes, leaves the code blocks and pushes one warning. Syntax errors:
// DrawingError (drawing_error.h) listing every refused block with its line. A browser that cannot
// start, fails or times out is a plain error. The tree is left untouched when it fails. Each SVG
// placed is added to `drawn` when given. The browser gets `timeoutSeconds` for the whole launch, or
// a time sized by the diagrams when not given (diagram::drawingDeadlineSeconds).
std::expected<void, base::Error> drawDiagrams(html::FragmentDoc& doc,
                                              const diagram::Palette& palette,
                                              std::vector<std::string>& warnings,
                                              Drawings* drawn = nullptr,
                                              std::optional<int> timeoutSeconds = std::nullopt);

}  // namespace quillo::convert
