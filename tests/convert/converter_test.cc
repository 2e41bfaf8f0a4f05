#include "convert/converter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "convert/aigc_footer.h"
#include "support/run_process.h"
#include "theme/theme.h"

namespace quillo::convert {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// A converter whose override directory holds the test's own themes.
class ConverterTest : public ::testing::Test {
 protected:
  void addTheme(const std::string& file, const std::string& yaml) {
    dir_.write("themes/" + file + ".yaml", yaml);
  }

  std::expected<ConvertResult, base::Error> convert(const std::string& markdown,
                                                    const std::string& themeName = "plain",
                                                    ConvertOptions options = {}) {
    auto converter = NewConverter({dir_.path() + "/themes"});
    return converter->Convert(ConvertInput{markdown, themeName, options});
  }

  void SetUp() override { addTheme("plain", "name: plain\n"); }

  testing::TempDir dir_;
};

TEST_F(ConverterTest, ArticleWithoutHeadingHasEmptyTitleAndLists) {
  auto result = convert("just a paragraph\n");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(result->Title, "");
  EXPECT_THAT(result->Images, IsEmpty());
  EXPECT_THAT(result->Warnings, IsEmpty());
  EXPECT_EQ(result->Digest, "just a paragraph");
}

// The title's heading leaves the body; a later one is a section heading.
TEST_F(ConverterTest, TitleComesFromTheSourceAndItsHeadingLeavesTheBody) {
  auto result = convert("# 标题Title\n\n正文text\n\n# 第二\n");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(result->Title, "标题Title");  // taken before the spacing fix
  EXPECT_THAT(result->HTML, Not(HasSubstr("标题")));
  EXPECT_THAT(result->HTML, HasSubstr("<h1>第二</h1>"));
  EXPECT_THAT(result->HTML, HasSubstr("正文 text"));
}

TEST_F(ConverterTest, NulBytesShowAsReplacementCharactersWithAWarning) {
  auto result = convert(std::string("# T\0itle\n\nbo\0dy\n", 16));
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(result->Title, "T\uFFFDitle");
  EXPECT_THAT(result->HTML, HasSubstr("bo\uFFFDdy"));
  EXPECT_THAT(result->Warnings,
              ::testing::ElementsAre("the article holds 2 NUL byte(s), each shown as U+FFFD: the "
                                     "file may be damaged"));
}

TEST_F(ConverterTest, BoldPunctuationMovesOut) {
  auto result = convert("**好的，**\n\n**注意：！** 然后\n");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_THAT(result->HTML, HasSubstr("<strong>好的</strong>，"));
  EXPECT_THAT(result->HTML, HasSubstr("<strong>注意</strong>：！"));
}

TEST_F(ConverterTest, ContainersOnlyWhenAsked) {
  const std::string markdown = ":::quote\n引用\n:::\n";
  ConvertOptions on;
  on.Containers = true;
  auto expanded = convert(markdown, "plain", on);
  auto plain = convert(markdown, "plain", {});
  ASSERT_TRUE(expanded.has_value() && plain.has_value());
  EXPECT_THAT(expanded->HTML, HasSubstr("<section"));
  EXPECT_THAT(expanded->HTML, Not(HasSubstr(":::")));
  EXPECT_THAT(plain->HTML, Not(HasSubstr("<section")));
  EXPECT_THAT(plain->HTML, HasSubstr(":::quote"));
}

TEST_F(ConverterTest, ContainerColoursComeFromTheTheme) {
  addTheme("blue", "name: blue\ncolors:\n  primary: \"#123456\"\n");
  ConvertOptions on;
  on.Containers = true;
  auto result = convert(":::timeline\n一\n:::\n", "blue", on);
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_THAT(result->HTML, HasSubstr("#123456"));
}

TEST_F(ConverterTest, MissingThemeFailsWithTheThemeError) {
  auto result = convert("text", "no-such-theme");
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().is(theme::ErrThemeNotFound));
  EXPECT_EQ(result.error().text(), "theme not found: no-such-theme");
}

TEST_F(ConverterTest, ReportsTheThemesOwnName) {
  addTheme("short", "name: A Longer Name\n");
  auto result = convert("x", "short");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(result->ThemeName, "A Longer Name");
}

TEST_F(ConverterTest, AIGCFooter) {
  addTheme("footer", "name: footer\naigc_footer: true\n");
  struct Case {
    std::string name;
    std::string theme;
    bool ask;
    bool footer;
  };
  const Case cases[] = {
      {"not asked", "plain", false, false},
      {"asked", "plain", true, true},
      {"theme footer whatever the options", "footer", false, true},
      {"asked and in the theme: once", "footer", true, true},
  };
  for (const auto& c : cases) {
    ConvertOptions options;
    options.AIGCFooter = c.ask;
    auto result = convert("短文", c.theme, options);
    ASSERT_TRUE(result.has_value()) << c.name;
    const std::string footer = "\n<p style=\"" + std::string(kAIGCFooterStyle) + "\">" +
                               std::string(kAIGCFooterText) + "</p>";
    EXPECT_EQ(result->HTML.ends_with(footer), c.footer) << c.name;
    EXPECT_EQ(result->HTML.find(kAIGCFooterText), result->HTML.rfind(kAIGCFooterText)) << c.name;
  }
}

TEST_F(ConverterTest, DigestIncludesTheFooter) {
  addTheme("footer", "name: footer\naigc_footer: true\n");
  auto result = convert("短文", "footer");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(result->Digest, "短文 本文由 AI 辅助创作，作者进行了实测验证和编辑修改。");
}

}  // namespace
}  // namespace quillo::convert
