// The colours an article's diagrams are drawn in, taken from its theme.
#pragma once

#include "diagram/theme_variables.h"
#include "theme/theme.h"

namespace quillo::convert {

// The theme's text, page and primary colours, with pale tints of the
// primary for boxes and twelve tints around the colour wheel, starting at
// the primary's hue, for pie slices and mind-map branches.
diagram::Palette diagramPalette(const theme::Theme& theme);

}  // namespace quillo::convert
