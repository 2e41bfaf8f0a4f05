#include "convert/diagram_palette.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "theme/colors.h"

namespace quillo::convert {
namespace {

// Every built-in theme gives its diagrams its own primary and text colours,
// boxes that are tinted yet carry the text readably, and pie slices that
// can be told apart.
TEST(DiagramPaletteTest, EachThemeDrawsInItsOwnColoursReadably) {
  theme::ThemeManager themes({});
  std::set<std::string> borders;
  for (const char* name : {"default", "midnight", "minimal", "newspaper", "tech-modern"}) {
    auto theme = themes.Load(name);
    ASSERT_TRUE(theme.has_value()) << name;
    const diagram::Palette p = diagramPalette(*theme);
    const auto color = [&](const char* key) {
      return theme::toHex(*theme::parseColor(theme->Color(key, "")));
    };
    EXPECT_EQ(p.border, color("primary")) << name;
    EXPECT_EQ(p.text, color("text")) << name;
    EXPECT_EQ(p.page, color("background")) << name;
    EXPECT_EQ(p.dark, name == std::string("midnight")) << name;
    const theme::Rgb text = *theme::parseColor(p.text);
    for (const std::string& box : {p.fill, p.secondFill, p.thirdFill}) {
      EXPECT_NE(box, p.page) << name;
      EXPECT_GE(theme::contrastRatio(text, *theme::parseColor(box)), 4.5) << name << " " << box;
    }
    ASSERT_EQ(p.series.size(), 12u);
    EXPECT_EQ(std::set<std::string>(p.series.begin(), p.series.end()).size(), 12u) << name;
    borders.insert(p.border);
  }
  EXPECT_EQ(borders.size(), 5u) << "each theme its own outline colour";
}

}  // namespace
}  // namespace quillo::convert
