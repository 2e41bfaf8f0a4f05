// Mermaid diagrams: the fenced ```mermaid blocks of an article become SVG
// drawings that the WeChat editor keeps.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "base/error.h"
#include "html/fragment.h"

namespace quillo::convert {

// Replaces every `pre` carrying data-diagram-source with the drawn diagram
// (a centred `section` holding the clean <svg>), all drawn in one browser
// launch. Without Chromium or Mermaid: strips the data-diagram-* attributes,
// leaves the code blocks and pushes one warning. Syntax errors: DrawingError
// (drawing_error.h) listing every refused block with its line. A browser
// that cannot start, fails or times out is a plain error. The tree is left
// untouched when it fails.
std::expected<void, base::Error> drawDiagrams(html::FragmentDoc& doc,
                                              std::vector<std::string>& warnings);

// The same with the browser's deadline given, for tests of a browser that
// hangs.
std::expected<void, base::Error> drawDiagrams(html::FragmentDoc& doc,
                                              std::vector<std::string>& warnings,
                                              int timeoutSeconds);

}  // namespace quillo::convert
