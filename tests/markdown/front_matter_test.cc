/*
 * Tests splitFrontMatter, which separates a leading block fenced by "---" from the article body.
 * Known keys fill fields of Meta, while the whole mapping is kept in Meta.All. Failures carry
 * ErrInvalidFrontMatter and a FrontMatterError record holding the article line and, where one
 * applies, the key. Meta.flag and Meta.text read values by name after the split, so a wrongly
 * typed value surfaces only when it is read.
 */
#include "markdown/front_matter.h"

#include <gtest/gtest.h>

namespace quillo::markdown {
namespace {

TEST(FrontMatterTest, ReadsKnownKeysAndKeepsTheRest) {
  // Four keys fill named fields, darkmode is read as a switch, and tags has no field, so it is
  // reached only through All.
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
  // flag holds a switch that is present, false here, or an empty optional when the key is absent;
  // Digest stays empty when no key sets it.
  EXPECT_EQ(split->Meta.flag("darkmode").value(), false);
  EXPECT_FALSE(split->Meta.flag("footnotes").value().has_value());
  EXPECT_FALSE(split->Meta.Digest.has_value());
  const auto* all = split->Meta.All.get<config::Node::Mapping>();
  ASSERT_NE(all, nullptr);
  // All keeps all six keys, the known ones included.
  EXPECT_EQ(all->size(), 6u);
  EXPECT_TRUE(all->contains("tags"));
}

TEST(FrontMatterTest, WhatIsNotFrontMatterStaysInTheBody) {
  struct Case {
    const char* name;
    const char* in;
    const char* body;
  };
  // A block must start on the first line, and an opening "---" followed by a blank line is a rule,
  // not a block. A byte-order mark is dropped even when there is no block.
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

TEST(FrontMatterTest, ClosingFencesAndLineEnds) {
  struct Case {
    const char* name;
    const char* in;
    const char* body;
  };
  // A "..." line also closes the block. CRLF line ends survive in the body, and a block closed at
  // the end of the file leaves an empty body.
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

// Every failure names the line in the article, and the key when it is
// about one, in the text and in the record.
TEST(FrontMatterTest, BadBlocksAreInvalidWithWhereAndWhy) {
  struct Case {
    const char* name;
    const char* in;
    const char* text;  // the start of the error text
    int line;
    const char* key;
  };
  const Case cases[] = {
      {"not closed", "---\ntitle: a\n# body\n",
       "front matter: line 1: the block that opens with --- is not closed by a --- or ... line", 1,
       ""},
      {"not a mapping", "---\n- a\n- b\n---\n",
       "front matter: line 2, column 1: must be a mapping of keys to values, not list", 2, ""},
      {"a scalar on a later line", "---\n# only a comment\njust text\n---\n",
       "front matter: line 3, column 1: must be a mapping of keys to values, not text", 3, ""},
      {"title is a list", "---\nauthor: x\ntitle: [a]\n---\n",
       "front matter: line 3, column 1: title must be text, not list", 3, "title"},
      {"broken YAML, line of the article", "---\ntitle: a\nauthor: [b\n---\n",
       "front matter: line 4", 4, ""},
      {"duplicate key", "---\ntitle: a\ntitle: b\n---\n", "front matter: line 3", 3, "title"},
  };
  for (const auto& c : cases) {
    auto split = splitFrontMatter(c.in);
    ASSERT_FALSE(split) << c.name;
    EXPECT_TRUE(split.error().is(ErrInvalidFrontMatter)) << c.name;
    // Only the start of the text is fixed; anything after it is not checked.
    EXPECT_TRUE(split.error().text().starts_with(c.text)) << c.name << ": " << split.error().text();
    const auto* record = split.error().find<FrontMatterError>();
    ASSERT_NE(record, nullptr) << c.name;
    EXPECT_EQ(record->Line(), c.line) << c.name;
    EXPECT_EQ(record->Key(), c.key) << c.name;
  }
}

// Switches are read by name; a value of the wrong type is placed like the
// block's own failures.
TEST(FrontMatterTest, SwitchOfTheWrongTypeIsPlaced) {
  auto split = splitFrontMatter("---\ntitle: t\n\nfootnotes:   maybe\n---\n");
  ASSERT_TRUE(split) << split.error().text();
  auto value = split->Meta.flag("footnotes");
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().text(),
            "front matter: line 4, column 1: footnotes must be true or false, not text");
  const auto* record = value.error().find<FrontMatterError>();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Line(), 4);
  EXPECT_EQ(record->Key(), "footnotes");
  EXPECT_EQ(split->Meta.text("title").value(), "t");
  // An absent text key gives an empty optional, not an error.
  EXPECT_FALSE(split->Meta.text("code_theme").value().has_value());
}

TEST(FrontMatterTest, NumbersReadAsTextForTextKeys) {
  // A YAML number given for a text key is kept as its written digits.
  auto split = splitFrontMatter("---\ntitle: 2024\n---\n");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->Meta.Title, "2024");
}

}  // namespace
}  // namespace quillo::markdown
