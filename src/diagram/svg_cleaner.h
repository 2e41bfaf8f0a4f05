// The last, deterministic pass over a drawn diagram: what the WeChat editor
// strips or breaks goes, and the drawing scales to the column.
#pragma once

#include "html/fragment.h"

namespace quillo::diagram {

// Cleans the `svg` element `svg` and its subtree in place:
// - removes the elements that only work through ids or style sheets, or
//   whose content the editor drops: style, defs, marker, clipPath, mask,
//   gradients, pattern, filter, symbol, use, script, foreignObject, and
//   image, which would load from elsewhere;
// - removes the attributes id, class, clip-path, mask, filter, marker-*,
//   transform-origin, data-*, xmlns*, aria-labelledby/-describedby, every
//   attribute whose value points at an id (url(#…)), and such declarations
//   from style attributes;
// - rounds the coordinates of geometry attributes (d, points, transform,
//   x, y, …) to three decimals;
// - sizes the root: width and height attributes from its viewBox (a viewBox
//   made from numeric width and height when it has none), and a style that
//   starts with max-width:100%;height:auto so that it shrinks with the column
//   and keeps its proportions.
void cleanSvg(html::Node* svg);

}  // namespace quillo::diagram
