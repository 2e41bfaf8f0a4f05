// Drawing Mermaid sources as SVG in one headless Chromium run.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "html/fragment.h"

namespace quillo::diagram {

// One source's outcome: its drawing, or the drawing library's message.
struct Drawing {
  html::Node* svg = nullptr;  // an `svg` element of DrawnDiagrams::doc, when drawn
  std::string error;          // set when the source could not be drawn
  double smallestLabel = 0;   // its smallest label's size in its own units; 0 when unknown
};

struct DrawnDiagrams {
  html::FragmentDoc doc;          // owns every drawing
  std::vector<Drawing> drawings;  // one per source, in order
};

// How long one browser launch may take to draw `sources`: a base for the
// start and the drawing library, plus a share per line of diagram source,
// since a diagram's layout time grows with its size (a 5,000-node flowchart
// takes some 45 s on a modest machine). A fixed limit would make a slower
// machine refuse an article that a faster one draws.
int drawingDeadlineSeconds(const std::vector<std::string>& sources);

// Draws every source with the Mermaid script `mermaidPath`, in the colours
// of `themeVariables` (theme_variables.h; empty for the library's own), in one run of
// `chromium`, stopped after `timeoutSeconds`. A source Mermaid refuses is a
// Drawing with an error, not a failure. Fails when the browser does not
// start, fails or times out, or when the page did not finish (the script
// could not load or run). The drawings keep ids and classes; cleanSvg
// (svg_cleaner.h) finishes them.
std::expected<DrawnDiagrams, base::Error> drawMermaid(const std::string& chromium,
                                                      const std::string& mermaidPath,
                                                      std::string_view themeVariables,
                                                      const std::vector<std::string>& sources,
                                                      int timeoutSeconds);

}  // namespace quillo::diagram
