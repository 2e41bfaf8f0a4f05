// The script that draws the diagrams inside the browser page and cleans the
// drawings for the WeChat editor where only the browser knows the answer
// (computed styles, path geometry).
#pragma once

#include <string_view>

namespace quillo::diagram {

// The page's script (JavaScript), to be placed after the drawing library,
// the seeded Math.random (window.quilloResetRandom) and the #sources list;
// see page_script.cc for what it does.
std::string_view drawingScript();

}  // namespace quillo::diagram
