#include "diagram/draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillo::diagram {
namespace {

std::string flowchart(int nodes) {
  std::string source = "flowchart TD\n";
  for (int i = 0; i < nodes; ++i) source += "  n" + std::to_string(i) + "[node]\n";
  return source;
}

// A 5,000-node flowchart takes some 45 s to draw here: its launch must get
// room for a machine three times slower, while a small article keeps the
// base minute that bounds a stuck browser.
TEST(DrawTest, TheDeadlineGrowsWithTheDiagrams) {
  const int small = drawingDeadlineSeconds({flowchart(5), flowchart(3)});
  const int large = drawingDeadlineSeconds({flowchart(5000)});
  EXPECT_EQ(small, 60);
  EXPECT_GE(large, 3 * 45);
  EXPECT_LE(large, 10 * 60);
  EXPECT_EQ(drawingDeadlineSeconds({flowchart(2500), flowchart(2500)}), large);
}

}  // namespace
}  // namespace quillo::diagram
