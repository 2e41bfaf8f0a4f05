#include "diagram/readable_width.h"

#include <algorithm>
#include <cmath>

namespace quillo::diagram {

std::optional<int> scrollingWidth(double width, double smallestLabel) {
  if (!(width > 0) || !(smallestLabel > 0)) return std::nullopt;
  const double shown = std::min(1.0, kColumnPixels / width) * smallestLabel;
  // A hair of tolerance: a label the drawing library sized at exactly the
  // least size must not scroll for a rounding error.
  if (shown >= kSmallestLabelPixels - 1e-6) return std::nullopt;
  return static_cast<int>(std::ceil(width * kSmallestLabelPixels / smallestLabel));
}

}  // namespace quillo::diagram
