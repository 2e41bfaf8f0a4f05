// What the one tree changes in a conversion: the tree the stages build is
// what gets written, once, and what the digest reads; a theme is read and
// parsed once per converter; a code block is highlighted once.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "convert/converter.h"
#include "html/fragment.h"
#include "markdown/highlighter.h"
#include "support/run_process.h"

namespace quillo::convert {
namespace {

// An element that cannot be written (an SVG element named like an HTML
// void element, with content) fails the conversion with the writer's error.
TEST(OneTreeTest, UnwritableArticleFails) {
  auto got =
      NewConverter({})->Convert({"<svg><source>t</source></svg> ![i](a.png)\n", "default", {}});
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().text(), "render html fragment: void element <source> has child nodes");
}

// A paragraph whose attributes the parser still takes, until the stages add
// a style and two dark-mode attributes: the digest is read from the tree,
// so it holds the paragraph's words although the parser would refuse the
// written HTML.
TEST(OneTreeTest, DigestOfHtmlTheParserWouldRefuse) {
  std::string tag = "<p";
  for (int i = 0; i < 9998; ++i) tag += " a" + std::to_string(i);
  ConvertInput input{tag + ">words</p>\n", "default", {}};
  input.Options.DarkMode = input.Options.Footnotes = input.Options.Containers = true;
  auto got = NewConverter({})->Convert(input);
  ASSERT_TRUE(got.has_value()) << got.error().text();
  EXPECT_EQ(got->Digest, "words");
  EXPECT_FALSE(html::newFragmentDoc(got->HTML).has_value());
}

// A text that reads like a declaration stays as written, with the style
// variation on; the styles vary.
TEST(OneTreeTest, StyleVariationLeavesProseAlone) {
  quillo::testing::TempDir dir;
  dir.write("varied.yaml",
            "name: varied\ncss_randomize: true\nbase_css: |\n  p { font-size: 17px; margin: 0 0 "
            "16px 0 }\n");
  auto converter = NewConverter({dir.path()});
  std::set<std::string> styles;
  for (int i = 0; i < 20; ++i) {
    auto got = converter->Convert({"正文 font-size: 17px 与 margin: 0 0 16px 0\n", "varied", {}});
    ASSERT_TRUE(got.has_value()) << got.error().text();
    const std::string& html = got->HTML;
    EXPECT_NE(html.find(">正文 font-size: 17px 与 margin: 0 0 16px 0</p>"), std::string::npos)
        << html;
    const size_t style = html.find("<p style=\"");
    ASSERT_NE(style, std::string::npos) << html;
    styles.insert(html.substr(style, html.find('>', style) - style));
  }
  EXPECT_GT(styles.size(), 1u);
}

// The converter of a run reads a theme file once: a file changed between two
// conversions of one run does not change the second.
TEST(OneTreeTest, ThemeIsLoadedOncePerConverter) {
  quillo::testing::TempDir dir;
  dir.write("t.yaml", "name: first\n");
  auto converter = NewConverter({dir.path()});
  auto first = converter->Convert({"a\n", "t", {}});
  ASSERT_TRUE(first.has_value()) << first.error().text();
  dir.write("t.yaml", "name: second\n");
  auto second = converter->Convert({"a\n", "t", {}});
  ASSERT_TRUE(second.has_value()) << second.error().text();
  EXPECT_EQ(first->ThemeName, "first");
  EXPECT_EQ(second->ThemeName, "first");
  EXPECT_EQ(NewConverter({dir.path()})->Convert({"a\n", "t", {}})->ThemeName, "second");
}

// A document written twice (the tree, then text) takes each block's
// highlighting from the first writing: the replay answers in order,
// whatever the second writing asks.
TEST(OneTreeTest, HighlighterReplaysWhatItRecorded) {
  markdown::Highlighter highlighter;
  std::string first, unknown, replayed, replayedUnknown, fresh;
  highlighter.record();
  ASSERT_TRUE(highlighter.highlight("cpp", "int a = 1;\n", first));
  EXPECT_FALSE(highlighter.highlight("no-such-language", "x\n", unknown));
  highlighter.replay();
  EXPECT_TRUE(highlighter.highlight("cpp", "other code\n", replayed));
  EXPECT_FALSE(highlighter.highlight("cpp", "x\n", replayedUnknown));
  EXPECT_EQ(replayed, first);
  EXPECT_TRUE(replayedUnknown.empty());
  // Past what was recorded, and after forget, it highlights anew.
  ASSERT_TRUE(highlighter.highlight("cpp", "int b = 2;\n", fresh));
  EXPECT_NE(fresh, first);
  highlighter.forget();
  std::string again;
  ASSERT_TRUE(highlighter.highlight("cpp", "int b = 2;\n", again));
  EXPECT_EQ(again, fresh);
}

}  // namespace
}  // namespace quillo::convert
