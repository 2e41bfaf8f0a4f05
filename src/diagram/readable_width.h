// How wide a drawn diagram is shown so that a reader on a phone can read
// every label: the WeChat column shrinks whatever is wider than it.
#pragma once

#include <optional>

namespace quillo::diagram {

// The width a diagram can count on in a phone's article column: 375 px less
// the editor's 16 px margins, a theme's own 16 px padding (newspaper) and the
// diagram card's 12 px padding on each side is 287; a little less leaves
// room for a diagram in a list or a quote.
inline constexpr double kColumnPixels = 280;
// The smallest label size a reader can read, in CSS pixels as shown.
inline constexpr double kSmallestLabelPixels = 12;

// Nothing when a drawing `width` units wide, whose smallest label is
// `smallestLabel` units, reads well enough shrunk to the column (or when
// its labels are unknown, 0); else the width in whole CSS pixels at which
// that label is shown at kSmallestLabelPixels, wider than the column, for
// the drawing to scroll sideways.
std::optional<int> scrollingWidth(double width, double smallestLabel);

}  // namespace quillo::diagram
