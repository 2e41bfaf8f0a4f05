#include "diagram/readable_width.h"

#include <gtest/gtest.h>

namespace quillo::diagram {
namespace {

TEST(ReadableWidthTest, OnlyDrawingsWhoseLabelsTheColumnShrinksTooFarScroll) {
  struct {
    double width, label;
    std::optional<int> scrolling;
  } cases[] = {
      {200, 16, std::nullopt},         // fits the column as drawn
      {kColumnPixels, 12, std::nullopt},  // exactly the column, labels at the least size
      {kColumnPixels * 16 / 12, 16, std::nullopt},  // shrunk to exactly 12 px labels
      {1250, 16, 938},                 // six participants in a sequence: 12 px labels
      {200, 10, 240},                  // labels drawn small: shown larger, wider than it
      {640, 0, std::nullopt},          // labels unknown: as before, fitted to the column
      {0, 16, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scrollingWidth(c.width, c.label), c.scrolling) << c.width << " " << c.label;
  }
}

}  // namespace
}  // namespace quillo::diagram
