// An article's diagrams as clean SVG: each from the drawing cache when it
// holds it, the rest drawn in one browser launch, cleaned and kept.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "diagram/cache.h"
#include "html/fragment.h"

namespace quillo::diagram {

// One source's clean drawing, or the drawing library's message.
struct CleanDrawing {
  html::FragmentDoc doc;      // owns svg
  html::Node* svg = nullptr;  // a cleaned `svg` element (svg_cleaner.h), when drawn
  double smallestLabel = 0;   // its smallest label's size in its own units; 0 when unknown
  std::string error;          // set when the source could not be drawn
};

// Draws `sources` with the Mermaid script `mermaidPath` in the colours of
// `themeVariables` (theme_variables.h), which with the script and this
// program make each drawing's cache key (drawingContext). Sources `cache` holds are
// not drawn; when every one is held, no browser starts. The others go to
// drawMermaid (draw.h) in one launch of `chromium` with `timeoutSeconds`,
// and the drawn ones are kept in `cache`. Fails as drawMermaid does.
std::expected<std::vector<CleanDrawing>, base::Error> cleanDrawings(
    const std::string& chromium, const std::string& mermaidPath, std::string_view themeVariables,
    const std::vector<std::string>& sources, int timeoutSeconds, const DrawingCache& cache);

}  // namespace quillo::diagram
