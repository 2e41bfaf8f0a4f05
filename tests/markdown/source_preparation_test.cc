#include "markdown/source_preparation.h"

#include <gtest/gtest.h>

#include <string>

namespace quillo::markdown {
namespace {

TEST(SourcePreparationTest, TitleAndHeadingLines) {
  struct Case {
    std::string markdown;
    std::string title;
    std::string stripped;
  };
  const Case cases[] = {
      {"# 标题\n\n正文", "标题", "\n正文"},
      {"  #   Spaced title  \ntext", "Spaced title", "text"},
      // Only "# " after trimming counts: these are not heading lines.
      {"## Section\n#Tag\n\\# esc\nSetext\n===", "", "## Section\n#Tag\n\\# esc\nSetext\n==="},
      // Only the heading that gave the title leaves; later ones are sections.
      {"# One\nbody\n# Two\n", "One", "body\n# Two\n"},
      {"# 第一\n甲\n\n# 第二\n乙\n# 第三", "第一", "甲\n\n# 第二\n乙\n# 第三"},
      // A line inside a code block is never a heading line: fenced with
      // backticks or tildes, indented, or in a list item; a fence closes only
      // with a run of its own character at least as long as its opener, and
      // an unclosed one runs to the end.
      {"Intro\n\n```bash\n# install deps\npip install foo\n```\n\n# Real Title", "Real Title",
       "Intro\n\n```bash\n# install deps\npip install foo\n```\n"},
      {"~~~\n# comment\n~~~\n# T", "T", "~~~\n# comment\n~~~"},
      {"````\n```\n# in\n~~~~\n````\n# T", "T", "````\n```\n# in\n~~~~\n````"},
      {"```\n# open\n", "", "```\n# open\n"},
      {"- item\n\n  ```py\n  # py comment\n  ```\n", "",
       "- item\n\n  ```py\n  # py comment\n  ```\n"},
      {"text\n\n    # indented\n", "", "text\n\n    # indented\n"},
      {"> ```\n> # quoted\n> ```\n# T", "T", "> ```\n> # quoted\n> ```"},
      // Line numbers stay right past carriage-return line ends.
      {"a\r```\r# x\r```\n# T\r\n", "T", "a\r```\r# x\r```\n"},
      // Unicode White_Space trims too: an ideographic space before the mark.
      {"\u3000# 全角\u3000\r\nx", "全角", "x"},
      {"text\r\n# T\r\nmore\r\n", "T", "text\r\nmore\r\n"},
      {"", "", ""},
      {"#\tTab", "", "#\tTab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extractTitle(c.markdown), c.title) << c.markdown;
    EXPECT_EQ(stripH1(c.markdown), c.stripped) << c.markdown;
  }
}

// The title is what a reader sees of the heading: no markup, no images.
TEST(SourcePreparationTest, TitleIsTheHeadingsPlainText) {
  struct Case {
    std::string markdown;
    std::string title;
  };
  const Case cases[] = {
      {"# <img src=\"./logo.svg\"/> zhlint", "zhlint"},
      {"# Juice ![](x.gif)", "Juice"},
      {"# ![logo](l.png) Name", "Name"},
      {"# **Bold** _em_ `code` [link](u) ~~old~~", "Bold em code link old"},
      {"# A &amp; B &#x4e2d; \\*x\\*", "A & B 中 *x*"},
      {"# <span title=\"a > b\">Quoted</span>", "Quoted"},
      {"# Title #", "Title"},
      {"# 标题Title", "标题Title"},
  };
  for (const auto& c : cases) EXPECT_EQ(extractTitle(c.markdown), c.title) << c.markdown;
}

TEST(SourcePreparationTest, ByteOrderMarkOnlyAtTheStart) {
  EXPECT_EQ(dropByteOrderMark("\xEF\xBB\xBF# T"), "# T");
  EXPECT_EQ(dropByteOrderMark("a\xEF\xBB\xBF"), "a\xEF\xBB\xBF");
  EXPECT_EQ(dropByteOrderMark("\xEF\xBB"), "\xEF\xBB");
}

// Vertical tab and form feed are line breaks, NUL shows as U+FFFD; other
// controls go.
TEST(SourcePreparationTest, ControlCharacters) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"line\vbreak\fpage", "line\nbreak\npage"},
      {std::string("a\0b\x01\x1b[0m\x7f", 9) + "c",
       "a\xEF\xBF\xBD"
       "b[0mc"},
      {"x\xC2\x80y\xC2\x9Fz\xC2\xA0", "xyz\xC2\xA0"},  // C1 out, NBSP stays
      {"tab\tcr\r\nlf\n", "tab\tcr\r\nlf\n"},
      {"\xC2", "\xC2"},  // a cut sequence is no control
      {"中文\xE2\x80\xA8", "中文\xE2\x80\xA8"},
  };
  for (const auto& c : cases) EXPECT_EQ(replaceControlCharacters(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quillo::markdown
