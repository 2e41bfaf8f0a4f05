/*
 * Runs whole conversions through Convert, each over a temporary folder of theme YAML files that
 * the fixture writes, and checks every field of the result: Title, HTML, Digest, Images, Warnings,
 * ThemeName and the error on failure. A test may add themes with addTheme before calling convert,
 * which builds its converter over that folder's themes directory. The "plain" theme, which holds
 * only a name, is always present and is the default. Built-in theme names such as "default" and
 * "tech-modern" also load through the same converter. Most checks look for substrings in the HTML,
 * so they hold whatever markup surrounds them.
 */
#include "convert/converter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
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
  // The file name is what convert looks the theme up by; the name inside the YAML may differ, as
  // ReportsTheThemesOwnName shows.
  void addTheme(const std::string& file, const std::string& yaml) {
    dir_.write("themes/" + file + ".yaml", yaml);
  }

  std::expected<ConvertResult, base::Error> convert(const std::string& markdown,
                                                    const std::string& themeName = "plain",
                                                    ConvertOptions options = {}) {
    // A new converter on every call, so no converter state is shared between calls within a test.
    auto converter = NewConverter({dir_.path() + "/themes"});
    return converter->Convert(ConvertInput{markdown, themeName, options});
  }

  // Each test starts with "plain", a theme that sets nothing beyond its name, so the stages run
  // with their defaults.
  void SetUp() override { addTheme("plain", "name: plain\n"); }

  testing::TempDir dir_;
};

TEST_F(ConverterTest, ArticleWithoutHeadingHasEmptyTitleAndLists) {
  auto result = convert("just a paragraph\n");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(result->Title, "");
  EXPECT_THAT(result->Images, IsEmpty());
  EXPECT_THAT(result->Warnings, IsEmpty());
  // With no heading, the digest is the paragraph's text without its trailing newline.
  EXPECT_EQ(result->Digest, "just a paragraph");
}

// The title's heading leaves the body; a later one is a section heading.
TEST_F(ConverterTest, TitleComesFromTheSourceAndItsHeadingLeavesTheBody) {
  auto result = convert("# 标题Title\n\n正文text\n\n# 第二\n");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(result->Title, "标题Title");  // taken before the spacing fix
  EXPECT_THAT(result->HTML, Not(HasSubstr("标题")));
  // Only the first heading is taken as the title; the second "# 第二" stays in the body as an h1.
  EXPECT_THAT(result->HTML, HasSubstr("<h1>第二</h1>"));
  // The spacing fix puts a space between CJK and Latin text in the body, while the title above
  // keeps "标题Title" unspaced.
  EXPECT_THAT(result->HTML, HasSubstr("正文 text"));
}

TEST_F(ConverterTest, NulBytesShowAsReplacementCharactersWithAWarning) {
  // The explicit length of 16 is needed because the literal holds two NUL bytes, and a plain char*
  // constructor would stop at the first one after "# T".
  auto result = convert(std::string("# T\0itle\n\nbo\0dy\n", 16));
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(result->Title, "T\uFFFDitle");
  EXPECT_THAT(result->HTML, HasSubstr("bo\uFFFDdy"));
  EXPECT_THAT(result->Warnings,
              ::testing::ElementsAre("the article holds 2 NUL byte(s), each shown as U+FFFD: the "
                                     "file may be damaged"));
}

TEST_F(ConverterTest, BoldPunctuationMovesOut) {
  // Punctuation at the end of a bold span moves after its closing tag, and a run such as "：！"
  // moves out whole.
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
  // Without Containers, the ":::quote" fence is left as literal paragraph text.
  auto plain = convert(markdown, "plain", {});
  ASSERT_TRUE(expanded.has_value() && plain.has_value());
  EXPECT_THAT(expanded->HTML, HasSubstr("<section"));
  EXPECT_THAT(expanded->HTML, Not(HasSubstr(":::")));
  EXPECT_THAT(plain->HTML, Not(HasSubstr("<section")));
  EXPECT_THAT(plain->HTML, HasSubstr(":::quote"));
}

TEST_F(ConverterTest, ContainerColoursComeFromTheTheme) {
  // The theme's colors.primary value has to reach the HTML of an expanded container.
  addTheme("blue", "name: blue\ncolors:\n  primary: \"#123456\"\n");
  ConvertOptions on;
  on.Containers = true;
  auto result = convert(":::timeline\n一\n:::\n", "blue", on);
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_THAT(result->HTML, HasSubstr("#123456"));
}

// The content of every container is Markdown that the later stages treat
// as body text: links join the numbered references in reading order, notes
// are listed, bold keeps to its punctuation rule, and dark mode colours what
// is inside.
TEST_F(ConverterTest, ContainerContentGoesThroughEveryStage) {
  ConvertOptions on;
  on.Containers = true;
  on.Footnotes = true;
  on.DarkMode = true;
  // Each case is one container kind, with the text that sits on its first body line.
  struct Case {
    std::string kind;  // the opening line
    std::string line;  // what stands inside
  };
  const Case cases[] = {
      {":::callout tip", "[甲](https://a.example/)"},
      {":::callout 备注", "[甲](https://a.example/)"},
      {":::quote", "[甲](https://a.example/)"},
      {":::highlight\n标题", "[甲](https://a.example/)"},
      {":::summary\n标题", "[甲](https://a.example/)"},
      {":::dialogue", "> [甲](https://a.example/)"},
      {":::dialogue", "[甲](https://a.example/)"},
      {":::timeline", "[甲](https://a.example/)"},
  };
  for (const Case& c : cases) {
    // The article holds a body link before the container, then a container line with a link, bold
    // text followed by a comma, a Latin word inside CJK text and a footnote reference whose
    // definition comes after the container.
    const std::string markdown = "前文[乙](https://b.example/)。\n\n" + c.kind + "\n" + c.line +
                                 "，**粗体**，用Go写[^n]。\n:::\n\n[^n]: 注释\n";
    auto result = convert(markdown, "default", on);
    ASSERT_TRUE(result.has_value()) << result.error().text();
    const std::string& html = result->HTML;
    // Numbered in reading order: the body's link, then the container's.
    const size_t first = html.find("https://b.example/");
    const size_t second = html.find("https://a.example/");
    EXPECT_NE(first, std::string::npos) << c.kind;
    EXPECT_NE(second, std::string::npos) << c.kind;
    EXPECT_LT(first, second) << c.kind;
    // The container's link is the second reference, because the body's link comes first in reading
    // order.
    EXPECT_THAT(html, HasSubstr("[2]")) << c.kind;
    // No Markdown link syntax survives inside any container kind, the dialogue quote included.
    EXPECT_THAT(html, Not(HasSubstr("](https"))) << c.kind;
    EXPECT_THAT(html, HasSubstr("粗体</strong>，")) << c.kind;
    EXPECT_THAT(html, HasSubstr("用 Go 写")) << c.kind;
    EXPECT_THAT(html, HasSubstr("注释")) << c.kind;
    EXPECT_THAT(html, Not(HasSubstr("[^n]"))) << c.kind;
    EXPECT_THAT(html, Not(HasSubstr("**"))) << c.kind;
    // Every element inside that sets a colour carries both dark-mode
    // attributes.
    for (size_t at = html.find("<strong"); at != std::string::npos;
         at = html.find("<strong", at + 1)) {
      const std::string tag = html.substr(at, html.find('>', at) - at);
      // Tags with no colour in them are skipped; any that set one must carry both dark-mode
      // attributes.
      if (tag.find("color") == std::string::npos) continue;
      EXPECT_THAT(tag, HasSubstr("data-darkmode-color")) << c.kind << ": " << tag;
      EXPECT_THAT(tag, HasSubstr("data-darkmode-bgcolor")) << c.kind << ": " << tag;
    }
    EXPECT_THAT(result->Digest, HasSubstr("粗体")) << c.kind;
  }
}

// A window bar above code blocks when the options or the theme ask for it:
// dots and the language, out of the digest, with dark-mode attributes.
TEST_F(ConverterTest, CodeWindowBar) {
  const std::string markdown = "```python\nprint(1)\n```\n\n正文。\n";
  addTheme("windowed", "name: windowed\ncode_window: true\n");
  struct Case {
    std::string theme;
    // nullopt leaves the choice to the theme; true or false overrides it either way, as "plain"
    // with true and "windowed" with false show.
    std::optional<bool> option;
    bool bar;
  };
  const Case cases[] = {
      {"plain", std::nullopt, false},   {"plain", true, true},
      {"plain", false, false},          {"windowed", std::nullopt, true},
      {"windowed", false, false},       {"tech-modern", std::nullopt, true},
      {"default", std::nullopt, false},
  };
  for (const Case& c : cases) {
    ConvertOptions options;
    options.CodeWindow = c.option;
    options.DarkMode = true;
    auto result = convert(markdown, c.theme, options);
    ASSERT_TRUE(result.has_value()) << result.error().text();
    const std::string& html = result->HTML;
    const std::string label = c.theme + (c.option ? (*c.option ? " on" : " off") : "");
    // "#ff5f56" marks the bar's dot and ">python</span>" its language label; both appear exactly
    // when a bar is expected.
    EXPECT_EQ(html.find("#ff5f56") != std::string::npos, c.bar) << label;
    EXPECT_EQ(html.find(">python</span>") != std::string::npos, c.bar) << label;
    // The language name never reaches the digest, even when the bar shows it.
    EXPECT_THAT(result->Digest, Not(HasSubstr("python"))) << label;
    if (c.bar) {
      EXPECT_THAT(html, Not(HasSubstr("class="))) << label;
      EXPECT_THAT(html, Not(HasSubstr("position"))) << label;
      // Dark-mode attributes on the bar are checked only for the built-in themes here, not for the
      // two test themes.
      if (c.theme != "plain" && c.theme != "windowed") {
        EXPECT_THAT(html, HasSubstr("data-darkmode-bgcolor=\"#ff5f56\"")) << label;
        const size_t bar = html.find(">python</span>");
        // The search goes back from the label to its own span opening tag, so the substring holds
        // just that span's attributes.
        const size_t open = html.rfind("<span", bar);
        EXPECT_THAT(html.substr(open, bar - open), HasSubstr("data-darkmode-color")) << label;
      }
    }
  }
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
    // The expected footer is exact: a newline, then a paragraph with the footer style and text, at
    // the very end of the HTML.
    EXPECT_EQ(result->HTML.ends_with(footer), c.footer) << c.name;
    // When find and rfind agree, the footer text appears at most once, and when it is absent both
    // return npos.
    EXPECT_EQ(result->HTML.find(kAIGCFooterText), result->HTML.rfind(kAIGCFooterText)) << c.name;
  }
}

TEST_F(ConverterTest, DigestIncludesTheFooter) {
  addTheme("footer", "name: footer\naigc_footer: true\n");
  auto result = convert("短文", "footer");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  // The footer's text joins the digest after the article's text, separated by one space.
  EXPECT_EQ(result->Digest, "短文 本文由 AI 辅助创作，作者进行了实测验证和编辑修改。");
}

}  // namespace
}  // namespace quillo::convert
