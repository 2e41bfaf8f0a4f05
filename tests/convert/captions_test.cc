/*
 * Checks that addImageCaptions adds a caption section, styled with the theme's text_light colour,
 * after an image that stands alone in its paragraph or at the top level. The caption uses the
 * title, or the alt when there is no title. isFileNameOnly rejects alt texts that are blank or
 * only a file name. Images passed in an explicit list get no caption.
 */
#include "convert/captions.h"

#include <gtest/gtest.h>

#include <string>

#include "html/selector.h"

namespace quillo::convert {
namespace {

TEST(CaptionsTest, FileNamesSayNothing) {
  for (const char* alt : {"", "  ", "IMG_0042.PNG", "banner.png", "photo 1.jpeg x.jpg", "a.webp"}) {
    // Only "photo 1.jpeg x.jpg" is expected to count as a real caption; every other entry is blank
    // or a single file name.
    const bool want = std::string_view(alt) != "photo 1.jpeg x.jpg";
    EXPECT_EQ(isFileNameOnly(alt), want) << alt;
  }
  EXPECT_FALSE(isFileNameOnly("架构图"));
  EXPECT_FALSE(isFileNameOnly("diagram"));
  // A path inside a sentence is still a caption.
  EXPECT_FALSE(isFileNameOnly("see docs/a.png"));
}

TEST(CaptionsTest, TitleElseAltUnderALoneImage) {
  auto theme = theme::parseTheme("name: t\ncolors:\n  text_light: \"#777777\"\n");
  ASSERT_TRUE(theme.has_value());
  // The expected caption markup, whose colour comes from the theme's text_light.
  const std::string caption =
      "<section style=\"text-align: center; font-size: 13px; line-height: 1.6; color: #777777; "
      "margin: -12px 0 20px 0; letter-spacing: 0\">";
  struct {
    const char* name;
    const char* in;
    std::string want;
  } cases[] = {
      {"title wins over alt", "<p><img src=\"a.png\" alt=\"alt\" title=\"图1：架构\"></p>",
       "<p><img src=\"a.png\" alt=\"alt\" title=\"图1：架构\"/></p>" + caption +
           "图1：架构</section>"},
      {"alt when no title", "<p>\n<img src=\"a.png\" alt=\"架构图\">\n</p><p>next</p>",
       "<p>\n<img src=\"a.png\" alt=\"架构图\"/>\n</p>" + caption + "架构图</section><p>next</p>"},
      {"a file name alone is no caption", "<p><img src=\"a.png\" alt=\"IMG_01.png\"></p>",
       "<p><img src=\"a.png\" alt=\"IMG_01.png\"/></p>"},
      {"an image among text gets none", "<p>see <img src=\"a.png\" alt=\"icon\"> here</p>",
       "<p>see <img src=\"a.png\" alt=\"icon\"/> here</p>"},
      {"a top-level image", "<img src=\"a.png\" title=\"t &amp; u\">",
       "<img src=\"a.png\" title=\"t &amp; u\"/>" + caption + "t &amp; u</section>"},
  };
  // Rendering writes img elements self-closing and keeps the escaped ampersand of the title
  // escaped in the caption.
  for (const auto& c : cases) {
    auto doc = html::newFragmentDoc(c.in);
    ASSERT_TRUE(doc.has_value());
    addImageCaptions(*doc, *theme);
    EXPECT_EQ(*html::renderFragment(*doc), c.want) << c.name;
  }
}

TEST(CaptionsTest, ADrawingMadeAPictureGetsNone) {
  auto theme = theme::parseTheme("name: t\n");
  ASSERT_TRUE(theme.has_value());
  auto doc = html::newFragmentDoc("<p><img src=\"data:image/png;base64,AA\" alt=\"x^2\"></p>");
  ASSERT_TRUE(doc.has_value());
  // The data-URL image is passed in the list, so the first call leaves it without a caption; the
  // second call, without the list, captions it from its alt.
  std::vector<html::Node*> pictures = html::find(*doc, "img");
  addImageCaptions(*doc, *theme, pictures);
  EXPECT_EQ(*html::renderFragment(*doc),
            "<p><img src=\"data:image/png;base64,AA\" alt=\"x^2\"/></p>");
  addImageCaptions(*doc, *theme);
  EXPECT_NE(html::renderFragment(*doc)->find("x^2</section>"), std::string::npos);
}

}  // namespace
}  // namespace quillo::convert
