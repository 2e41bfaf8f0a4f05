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
      {"# One\nbody\n# Two\n", "One", "body\n"},
      // Code blocks are not consulted: a shell comment is a heading line.
      {"```sh\n# install\nmake\n```\n# Real", "install", "```sh\nmake\n```"},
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

TEST(SourcePreparationTest, CJKSpacing) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"版本2发布", "版本 2 发布"},
      {"使用Linux系统", "使用 Linux 系统"},
      {"A中B", "A 中 B"},
      {"你好，World", "你好， World"},
      {"版本2。", "版本 2 。"},
      {"已有 空格 ok", "已有 空格 ok"},
      {"中 A", "中 A"},
      // Every character of a line counts, image paths included.
      {"![图](图1.png)", "![图](图 1.png)"},
      {"    缩进code", "    缩进 code"},
      {"行1\r\n行2", "行 1\r\n行 2"},
      // Fenced lines stay as they are; an unclosed fence keeps the rest.
      {"a中\n```go\n中a\n```\n中a", "a 中\n```go\n中a\n```\n中 a"},
      {"```\n中a\n\n中b", "```\n中a\n\n中b"},
      {"````\n中a\n````\n中a", "````\n中a\n````\n中 a"},
      // Tilde fences are not recognised.
      {"~~~\n中a\n~~~", "~~~\n中 a\n~~~"},
      // Other scripts are not CJK here; invalid bytes are left alone.
      {"한a", "한a"},
      {"\xff中a\xfe", "\xff中 a\xfe"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fixCJKSpacing(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quillo::markdown
