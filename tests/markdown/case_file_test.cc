// The one reader of the case files under tests/cases/.
#include "support/case_file.h"

#include <gtest/gtest.h>

namespace quillo::testing {
namespace {

const std::string kFence(32, '`');

std::string example(const std::string& in, const std::string& out) {
  return kFence + " example\n" + in + ".\n" + out + kFence + "\n";
}

TEST(CaseFileTest, OptionsLineBelongsToTheExampleItFollows) {
  const std::string text = "# File\n\n## first\n\n" + example("a→b\n", "A\n") +
                           "--theme=colored --flag\n\n## second\n\n" + example("", "") +
                           "\n--theme=late\n" + example("x\n", "y\n");
  const std::vector<Example> examples = parseExamples(text);
  ASSERT_EQ(examples.size(), 3u);
  EXPECT_EQ(examples[0].section, "first");
  EXPECT_EQ(examples[0].input, "a\tb\n");
  EXPECT_EQ(examples[0].expected, "A\n");
  EXPECT_EQ(examples[0].options, (std::vector<std::string>{"--theme=colored", "--flag"}));
  EXPECT_EQ(examples[0].option("theme", "plain"), "colored");
  EXPECT_EQ(examples[0].option("flag", "none"), "none");  // a bare word has no value
  // A "--" line that is not right after the closing fence is prose.
  EXPECT_EQ(examples[1].section, "second");
  EXPECT_TRUE(examples[1].options.empty());
  EXPECT_EQ(examples[1].option("theme", "plain"), "plain");
  EXPECT_EQ(examples[2].number, 3);
  EXPECT_TRUE(examples[2].options.empty());
}

TEST(CaseFileTest, OnlyTheLayoutsLastLineFeedIsDropped) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"a\n", "a"}, {"a\n\n", "a\n"}, {"a", "a"}};
  for (const auto& [in, want] : cases) EXPECT_EQ(withoutLastLineFeed(in), want) << in;
}

}  // namespace
}  // namespace quillo::testing
