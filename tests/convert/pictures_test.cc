#include "convert/pictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "convert/formulas.h"
#include "html/selector.h"
#include "support/run_process.h"

namespace quillo::convert {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A diagram as the diagram stage leaves it: sized in px, scaled to the
// column by its style, text drawn in a colour of its own.
constexpr const char* kDiagramSvg =
    R"(<svg width="200" height="100" viewBox="0 0 200 100" style="max-width:100%;height:auto">)"
    R"(<rect x="10" y="10" width="180" height="80" fill="#eef" stroke="#333"></rect>)"
    R"(<text x="100" y="56" text-anchor="middle" style="font-size:16px;fill:#333">A → B</text>)"
    R"(</svg>)";

// A diagram sized only by its viewBox, its width given in percent.
constexpr const char* kViewBoxOnlySvg =
    R"(<svg width="100%" viewBox="0 0 150 60"><circle cx="30" cy="30" r="20" fill="#f80"></circle>)"
    R"(</svg>)";

// An article with an inline and a display formula drawn by the formula
// stage and two diagrams, with the drawings recorded as the stages do.
struct Article {
  html::FragmentDoc doc;
  Drawings drawings;
};

Article article() {
  auto parsed = html::newFragmentDoc(
      R"(<p>Energy <span data-formula="inline" data-formula-line="1">E=mc^2</span> is known.</p>)"
      R"(<p><span data-formula="display" data-formula-line="3">\frac{a}{b}</span></p>)"
      R"(<section style="text-align:center">)" +
      std::string(kDiagramSvg) + R"(</section><section>)" + kViewBoxOnlySvg + "</section>");
  EXPECT_TRUE(parsed) << parsed.error().text();
  Article a{std::move(*parsed), {}};
  std::vector<std::string> warnings;
  auto drawn = drawFormulas(a.doc, a.drawings, warnings);
  EXPECT_TRUE(drawn) << drawn.error().text();
  EXPECT_EQ(a.drawings.size(), 2u);
  a.drawings[0].source = "E=mc^2";
  a.drawings[1].source = "\\frac{a}{b}";
  for (html::Node* svg : html::find(a.doc, "svg")) {
    if (svg == a.drawings[0].svg || svg == a.drawings[1].svg) continue;
    a.drawings.push_back({svg, DrawingKind::kDiagram, false, "graph LR; A-->B"});
  }
  EXPECT_EQ(a.drawings.size(), 4u);
  return a;
}

std::string base64Decode(std::string_view text) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    size_t value = kAlphabet.find(c);
    if (value == std::string::npos) break;  // padding
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

uint32_t bigEndian(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A CSS length in px from a style attribute, or nothing.
std::optional<double> stylePx(std::string_view style, const std::string& property) {
  size_t at = style.find("; " + property + ": ");
  if (at == std::string_view::npos) return std::nullopt;
  at += property.size() + 4;
  size_t end = style.find("px", at);
  if (end == std::string_view::npos) return std::nullopt;
  return std::stod(std::string(style.substr(at, end - at)));
}

// Every picture is a PNG of twice its CSS width and height in pixels. A
// diagram's CSS height follows its width (height: auto), so the test gives
// the height its drawing has.
void expectSharpPng(const html::Node* img, std::optional<double> drawingHeight = std::nullopt) {
  std::string_view src = html::getAttr(img, "src");
  const std::string prefix = "data:image/png;base64,";
  ASSERT_THAT(std::string(src), StartsWith(prefix));
  std::string png = base64Decode(src.substr(prefix.size()));
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  std::string_view style = html::getAttr(img, "style");
  auto width = stylePx(style, "width");
  auto height = drawingHeight ? drawingHeight : stylePx(style, "height");
  ASSERT_TRUE(width && height) << style;
  EXPECT_NEAR(bigEndian(png, 16), 2 * *width, 1.0) << style;
  EXPECT_NEAR(bigEndian(png, 20), 2 * *height, 1.0) << style;
}

TEST(PicturesTest, EachAskedDrawingBecomesASharpPngSizedLikeTheDrawing) {
  Article a = article();
  auto done = drawingsAsPictures(a.doc, a.drawings, PictureKinds::kAll, PictureStyle{});
  ASSERT_TRUE(done) << done.error().text();
  EXPECT_TRUE(html::find(a.doc, "svg").empty());
  std::vector<html::Node*> imgs = html::find(a.doc, "img");
  ASSERT_EQ(imgs.size(), 4u);
  expectSharpPng(imgs[0]);
  expectSharpPng(imgs[1]);
  expectSharpPng(imgs[2], 100);
  expectSharpPng(imgs[3], 60);  // 150 wide by its viewBox, and so 60 high

  // E=mc^2 is 8.699ex wide and 2.072ex high, lowered by 0.186ex; one ex is
  // half of 16px. It stays inline, on its line of text.
  EXPECT_EQ(html::getAttr(imgs[0], "alt"), "E=mc^2");
  EXPECT_EQ(imgs[0]->parent()->data, "p");
  EXPECT_THAT(std::string(html::getAttr(imgs[0], "style")),
              HasSubstr("display: inline; margin: 0; border: 0; border-radius: 0; "
                        "vertical-align: -1.488px; width: 69.592px; height: 16.576px; "
                        "max-width: none;"));
  EXPECT_EQ(html::getAttr(imgs[1], "alt"), "\\frac{a}{b}");
  EXPECT_THAT(std::string(html::getAttr(imgs[1], "style")), Not(HasSubstr("vertical-align")));
  EXPECT_EQ(html::getAttr(imgs[2], "alt"), "diagram");
  EXPECT_EQ(html::getAttr(imgs[2], "style"),
            "display: block; margin: 0 auto; border: 0; border-radius: 0; width: 200px; "
            "max-width: 100%; height: auto;");
  EXPECT_THAT(std::string(html::getAttr(imgs[3], "style")), HasSubstr("width: 150px;"));
}

TEST(PicturesTest, OnlyTheAskedKindsAreReplaced) {
  struct Case {
    PictureKinds kinds;
    size_t pictures, svgs;
  } cases[] = {
      {PictureKinds::kNone, 0, 4},
      {PictureKinds::kFormulas, 2, 2},
      {PictureKinds::kDiagrams, 2, 2},
  };
  for (const Case& c : cases) {
    Article a = article();
    auto done = drawingsAsPictures(a.doc, a.drawings, c.kinds, PictureStyle{});
    ASSERT_TRUE(done) << done.error().text();
    std::vector<html::Node*> imgs = html::find(a.doc, "img");
    EXPECT_EQ(imgs.size(), c.pictures) << static_cast<int>(c.kinds);
    EXPECT_EQ(html::find(a.doc, "svg").size(), c.svgs) << static_cast<int>(c.kinds);
    for (const html::Node* img : imgs) {
      EXPECT_EQ(html::getAttr(img, "alt") == "diagram", c.kinds == PictureKinds::kDiagrams);
    }
  }
}

// Sets PATH for one test and puts the old value back.
class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() {
    if (old_) {
      setenv("PATH", old_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(PicturesTest, WithoutRsvgConvertTheErrorNamesThePackageAndTheTreeStays) {
  testing::TempDir empty;
  Article a = article();
  ScopedPath path(empty.path());
  auto done = drawingsAsPictures(a.doc, a.drawings, PictureKinds::kAll, PictureStyle{});
  ASSERT_FALSE(done);
  EXPECT_THAT(done.error().text(), HasSubstr("rsvg-convert"));
  EXPECT_THAT(done.error().text(), HasSubstr("librsvg2-bin"));
  EXPECT_EQ(html::find(a.doc, "svg").size(), 4u);
  EXPECT_TRUE(html::find(a.doc, "img").empty());

  // Nothing to draw: the program is not needed.
  Article formulasOnly = article();
  formulasOnly.drawings.resize(2);
  EXPECT_TRUE(drawingsAsPictures(formulasOnly.doc, formulasOnly.drawings, PictureKinds::kDiagrams,
                                 PictureStyle{}));
}

TEST(PicturesTest, RsvgConvertGetsTheDrawingSizedInPxAndColouredLikeTheText) {
  testing::TempDir dir;
  std::string keeping = dir.write("keeping-rsvg",
                                  "#!/bin/sh\n"
                                  "for a; do last=$a; done\n"
                                  "cp \"$last\" \"" +
                                      dir.path() +
                                      "/given.svg\"\n"
                                      "exec rsvg-convert \"$@\"\n");
  chmod(keeping.c_str(), 0755);
  Article a = article();
  a.drawings.resize(1);
  PictureStyle style;
  style.textColor = "#123456";
  style.fontSizePx = 20;
  style.raster.program = keeping;
  auto done = drawingsAsPictures(a.doc, a.drawings, PictureKinds::kFormulas, style);
  ASSERT_TRUE(done) << done.error().text();
  std::string given = testing::readAll(dir.path() + "/given.svg");
  EXPECT_THAT(given, StartsWith("<svg "));
  EXPECT_THAT(given, HasSubstr(R"(xmlns="http://www.w3.org/2000/svg")"));
  EXPECT_THAT(given, HasSubstr(R"(width="86.99" height="20.72" color="#123456")"));
  EXPECT_THAT(given, HasSubstr(R"(fill="currentColor")"));
  EXPECT_THAT(given, Not(HasSubstr("ex;")));
  EXPECT_THAT(std::string(html::getAttr(html::find(a.doc, "img")[0], "style")),
              HasSubstr("vertical-align: -1.86px; width: 86.99px; height: 20.72px;"));
}

// A picture cannot follow the page into dark mode. A formula's is
// see-through, so that no light box stands among dark mode's text, and its
// glyphs are ringed by a halo of the page's colour, which vanishes on the
// page and keeps them readable on a dark one; a diagram's stands on the
// page's colour, since its boxes are see-through tints.
TEST(PicturesTest, AFormulaPictureIsSeeThroughWithAHaloAndADiagramKeepsThePage) {
  testing::TempDir dir;
  std::string keeping = dir.write("keeping-rsvg",
                                  "#!/bin/sh\n"
                                  "echo \"$@\" > \"" + dir.path() + "/args\"\n"
                                  "for a; do last=$a; done\n"
                                  "cp \"$last\" \"" + dir.path() + "/given.svg\"\n"
                                  "exec rsvg-convert \"$@\"\n");
  chmod(keeping.c_str(), 0755);
  struct Case {
    PictureKinds kinds;
    size_t drawing;
    std::string first;  // what the picture's drawing starts with
  };
  for (const Case& c : {Case{PictureKinds::kFormulas, 0,
                             R"(<g color="#fafafa" stroke-linejoin="round" stroke-width=")"},
                        Case{PictureKinds::kDiagrams, 2,
                             R"(<rect x="0" y="0" width="200" height="100" fill="#fafafa">)"}}) {
    Article a = article();
    a.drawings = {a.drawings[c.drawing]};
    PictureStyle style;
    style.pageColor = "#fafafa";
    style.raster.program = keeping;
    auto done = drawingsAsPictures(a.doc, a.drawings, c.kinds, style);
    ASSERT_TRUE(done) << done.error().text();
    EXPECT_THAT(testing::readAll(dir.path() + "/args"), Not(HasSubstr("background")));
    std::string given = testing::readAll(dir.path() + "/given.svg");
    EXPECT_THAT(given.substr(given.find('>') + 1), StartsWith(c.first)) << given;
  }
}

TEST(PicturesTest, ADrawingThatCannotBeMadeIntoAPictureIsNamed) {
  testing::TempDir dir;
  // Refuses the fraction only (its bar is the one rect), as rsvg-convert
  // refuses a broken SVG.
  std::string failing = dir.write("failing-rsvg",
                                  "#!/bin/sh\n"
                                  "for a; do last=$a; done\n"
                                  "if grep -q '<rect' \"$last\"; then\n"
                                  "  echo 'Error rendering SVG: broken' >&2; exit 1; fi\n"
                                  "exec rsvg-convert \"$@\"\n");
  std::string hanging = dir.write("hanging-rsvg", "#!/bin/sh\nexec sleep 30\n");
  chmod(failing.c_str(), 0755);
  chmod(hanging.c_str(), 0755);

  Article a = article();
  PictureStyle style;
  style.raster.program = failing;
  auto done = drawingsAsPictures(a.doc, a.drawings, PictureKinds::kFormulas, style);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(),
            "cannot make a picture of formula \"\\\\frac{a}{b}\": rsvg-convert failed with exit "
            "status 1: Error rendering SVG: broken");
  EXPECT_TRUE(html::find(a.doc, "img").empty());

  Article b = article();
  style.raster.program = hanging;
  style.raster.timeoutSeconds = 1;
  done = drawingsAsPictures(b.doc, b.drawings, PictureKinds::kDiagrams, style);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(),
            "cannot make a picture of diagram 1: rsvg-convert did not finish within 1 s (and 1 "
            "more)");
}

TEST(PicturesTest, APictureTooLargeIsRefusedBeforeRsvgConvertRuns) {
  testing::TempDir dir;
  std::string noting = dir.write(
      "noting-rsvg", "#!/bin/sh\ntouch \"" + dir.path() + "/ran\"\nexec rsvg-convert \"$@\"\n");
  chmod(noting.c_str(), 0755);
  // A few bytes of TeX, 450 em a side: MathJax's 450000 units at 442 an
  // ex, 8 px an ex at 16 px type, twice that in picture pixels.
  auto parsed = html::newFragmentDoc(
      R"(<p><span data-formula="display" data-formula-line="1">\rule{450em}{450em}</span></p>)");
  ASSERT_TRUE(parsed);
  Drawings drawings;
  std::vector<std::string> warnings;
  ASSERT_TRUE(drawFormulas(*parsed, drawings, warnings));
  PictureStyle style;
  style.raster.program = noting;
  auto done = drawingsAsPictures(*parsed, drawings, PictureKinds::kFormulas, style);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(),
            "cannot make a picture of formula \"\\\\rule{450em}{450em}\": it would be 16290 × "
            "16290 px; a picture may have the pixels of 4096 × 4096, and 16384 px a side");
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/ran"));
  EXPECT_TRUE(html::find(*parsed, "img").empty());
}

}  // namespace
}  // namespace quillo::convert
