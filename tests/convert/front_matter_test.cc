/*
 * Tests how splitFrontMatter separates a leading YAML block, fenced by --- lines, from the
 * Markdown body that follows. The known keys come back as typed fields of Meta, and All keeps the
 * whole mapping. Each failure carries ErrInvalidFrontMatter and a message that says where the
 * problem is and why. Input without a valid opening fence is not an error: it stays in Body
 * unchanged.
 */
#include "convert/front_matter.h"

#include <gtest/gtest.h>

namespace quillo::convert {
namespace {

// The block holds six keys, and All keeps every one, so its size is 6. That includes tags, which
// has no typed field. Footnotes and Digest stay unset because their keys are absent, while
// darkmode: false gives a set value of false.
TEST(FrontMatterTest, ReadsKnownKeysAndKeepsTheRest) {
  auto split = splitFrontMatter(
      "---\ntitle: 我的文章\nauthor: 张三\ncover: img/cover.png\nsource_url: https://e.com/a\n"
      "darkmode: false\ntags: [a, b]\n---\n# 正文\n");
  ASSERT_TRUE(split) << split.error().text();
  EXPECT_TRUE(split->HasFrontMatter);
  EXPECT_EQ(split->Body, "# 正文\n");
  EXPECT_EQ(split->Meta.Title, "我的文章");
  EXPECT_EQ(split->Meta.Author, "张三");
  EXPECT_EQ(split->Meta.Cover, "img/cover.png");
  EXPECT_EQ(split->Meta.SourceURL, "https://e.com/a");
  EXPECT_EQ(split->Meta.DarkMode, false);
  EXPECT_FALSE(split->Meta.Footnotes.has_value());
  EXPECT_FALSE(split->Meta.Digest.has_value());
  const auto* all = split->Meta.All.get<config::Node::Mapping>();
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->size(), 6u);
  EXPECT_TRUE(all->contains("tags"));
}

// Each case must give HasFrontMatter false and leave the body untouched. The one exception is a
// leading byte-order mark, which is removed even when no block follows. A --- followed by a blank
// line counts as a rule, and a fence that is not on the first line opens nothing.
TEST(FrontMatterTest, WhatIsNotFrontMatterStaysInTheBody) {
  struct Case {
    const char* name;
    const char* in;
    const char* body;
  };
  const Case cases[] = {
      {"no block", "# T\n\ntext\n", "# T\n\ntext\n"},
      {"rule then blank line", "---\n\ntext\n---\n", "---\n\ntext\n---\n"},
      {"rule at the end", "---\n", "---\n"},
      {"not on the first line", "\n---\ntitle: x\n---\n", "\n---\ntitle: x\n---\n"},
      {"byte-order mark dropped", "\xEF\xBB\xBF# T\n", "# T\n"},
  };
  for (const auto& c : cases) {
    auto split = splitFrontMatter(c.in);
    ASSERT_TRUE(split) << c.name << ": " << split.error().text();
    EXPECT_FALSE(split->HasFrontMatter) << c.name;
    EXPECT_EQ(split->Body, c.body) << c.name;
  }
}

// Each case reads title "a". A closing fence of ... is accepted as well as ---. CRLF line ends
// survive into the body, the block may follow a byte-order mark, and a closing fence at the very
// end of the input with no newline gives an empty body.
TEST(FrontMatterTest, ClosingFencesAndLineEnds) {
  struct Case {
    const char* name;
    const char* in;
    const char* body;
  };
  const Case cases[] = {
      {"dots close", "---\ntitle: a\n...\nbody\n", "body\n"},
      {"CRLF lines", "---\r\ntitle: a\r\n---\r\nbody\r\n", "body\r\n"},
      {"after a byte-order mark", "\xEF\xBB\xBF---\ntitle: a\n---\nbody", "body"},
      {"closed at the end of the file", "---\ntitle: a\n---", ""},
  };
  for (const auto& c : cases) {
    auto split = splitFrontMatter(c.in);
    ASSERT_TRUE(split) << c.name << ": " << split.error().text();
    EXPECT_TRUE(split->HasFrontMatter) << c.name;
    EXPECT_EQ(split->Meta.Title, "a") << c.name;
    EXPECT_EQ(split->Body, c.body) << c.name;
  }
}

// Only a prefix of each message is checked, so detail after it may change freely. In the broken
// YAML case, the line number counts from the article's first line, which is the opening fence, not
// from the start of the YAML block.
TEST(FrontMatterTest, BadBlocksAreInvalidWithWhereAndWhy) {
  struct Case {
    const char* name;
    const char* in;
    const char* text;
  };
  const Case cases[] = {
      {"not closed", "---\ntitle: a\n# body\n",
       "front matter: the block that opens with --- on line 1 is not closed"},
      {"not a mapping", "---\n- a\n- b\n---\n",
       "front matter: must be a mapping of keys to values, not list"},
      {"title is a list", "---\ntitle: [a]\n---\n", "front matter: title must be text, not list"},
      {"switch is text", "---\nfootnotes: maybe\n---\n",
       "front matter: footnotes must be true or false, not text"},
      {"broken YAML, line of the article", "---\ntitle: a\nauthor: [b\n---\n",
       "front matter: line 4"},
  };
  for (const auto& c : cases) {
    auto split = splitFrontMatter(c.in);
    ASSERT_FALSE(split) << c.name;
    EXPECT_TRUE(split.error().is(ErrInvalidFrontMatter)) << c.name;
    EXPECT_TRUE(split.error().text().starts_with(c.text)) << c.name << ": " << split.error().text();
  }
}

// The YAML scalar 2024 is a number, yet a text key still accepts it, and it is kept as written.
TEST(FrontMatterTest, NumbersReadAsTextForTextKeys) {
  auto split = splitFrontMatter("---\ntitle: 2024\n---\n");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->Meta.Title, "2024");
}

}  // namespace
}  // namespace quillo::convert
