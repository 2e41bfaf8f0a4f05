#include "markdown/containers.h"

#include <gtest/gtest.h>

#include <string>

#include "base/file.h"
#include "support/case_file.h"

namespace quillo::markdown {
namespace {

TEST(ContainersTest, CaseFile) {
  auto text =
      base::readFile(std::string(QUILLO_SOURCE_DIR) + "/tests/cases/markdown/containers.md");
  ASSERT_TRUE(text.has_value()) << text.error().text();
  auto examples = testing::parseExamples(*text);
  ASSERT_FALSE(examples.empty());
  for (const auto& example : examples) {
    EXPECT_EQ(preprocessContainers(ContainerColors{}, example.input), example.expected)
        << "case: " << example.section;
  }
}

TEST(ContainersTest, ColoursComeFromTheLookup) {
  ContainerColors colors;
  colors.dialogue = "DIALOGUE";
  colors.dialogueText = "DTEXT";
  colors.timeline = "TIMELINE";
  colors.quote = "QUOTE";
  colors.highlightTitle = "HT";
  colors.highlightBackground = "HBG";
  colors.highlightBorder = "HBORDER";
  colors.summaryTitle = "ST";
  colors.summaryBackground = "SBG";
  colors.summaryBorder = "SBORDER";
  struct Case {
    std::string markdown;
    std::vector<std::string> fragments;
  };
  const Case cases[] = {
      {":::dialogue\n> hi\n:::", {"background: DIALOGUE; color: DTEXT;"}},
      {":::timeline\nx\n:::", {"background: TIMELINE;"}},
      {":::quote\nx\n:::", {"border-left: 4px solid QUOTE;"}},
      {":::highlight\nt\nb\n:::", {"background: HBG;", "solid HBORDER;", "color: HT;"}},
      {":::summary\nt\n:::", {"background: SBG;", "solid SBORDER;", "color: ST;"}},
  };
  for (const auto& c : cases) {
    std::string html = preprocessContainers(colors, c.markdown);
    for (const auto& fragment : c.fragments) {
      EXPECT_NE(html.find(fragment), std::string::npos) << c.markdown << " lacks " << fragment;
    }
  }
}

TEST(ContainersTest, SplitTitleBody) {
  struct Case {
    std::string text, defaultTitle, title, body;
  };
  const Case cases[] = {
      {"标题\n正文", "", "标题", "正文"},
      {"only", "总结", "only", ""},
      {"", "总结", "总结", ""},
      {"  \n body \n more ", "d", "d", "body \n more"},
  };
  for (const auto& c : cases) {
    auto [title, body] = splitTitleBody(c.text, c.defaultTitle);
    EXPECT_EQ(title, c.title) << c.text;
    EXPECT_EQ(body, c.body) << c.text;
  }
}

TEST(ContainersTest, ArticleTextIsKeptWhole) {
  // NUL bytes and markup inside a block reach the output unchanged.
  std::string markdown = std::string(":::quote\na\0b <i>*x*</i>\n:::", 27);
  std::string html = preprocessContainers(ContainerColors{}, markdown);
  EXPECT_NE(html.find(std::string("\u201Ca\0b <i>*x*</i>\u201D", 20)), std::string::npos);
}

}  // namespace
}  // namespace quillo::markdown
