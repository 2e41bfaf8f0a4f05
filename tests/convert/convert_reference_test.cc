// Convert against the same conversion run stage by stage (the switch that
// writes and parses the article around every stage): Convert skips those
// parses where the tree it holds is what the parse would give, and these
// cases pin down that the skipping never shows in the result, including
// where it must not happen (a bold fix that changes the text, markup the
// parser rebuilds differently, a footer after the stages). The stage-by-stage
// run is in turn checked against each stage's own text form, called in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/aigc_footer.h"
#include "convert/bold_punctuation.h"
#include "convert/code_colors.h"
#include "convert/converter.h"
#include "convert/css_inline.h"
#include "convert/darkmode.h"
#include "convert/digest.h"
#include "convert/footnotes.h"
#include "convert/images.h"
#include "convert/lists.h"
#include "convert/options_access.h"
#include "convert/page_wrapper.h"
#include "convert/wechat_fixes.h"
#include "css/inline_styles.h"
#include "markdown/containers.h"
#include "markdown/renderer.h"
#include "markdown/source_preparation.h"
#include "support/run_process.h"
#include "theme/theme.h"

namespace quillo::convert {
namespace {

struct Reference {
  std::string html;
  std::string digest;
  std::vector<std::string> images;
};

Reference referenceConvert(const std::string& source, const theme::Theme& theme, bool on,
                           bool footer) {
  std::string md = markdown::stripH1(source);
  if (on) md = markdown::preprocessContainers(theme, md);
  auto rendered = markdown::Renderer().markdownToHTML(md);
  EXPECT_TRUE(rendered.has_value());
  if (!rendered) return {};
  ProcessedImages images = processImages(*rendered);
  auto text = convertListsToSections(fixCJKBoldPunctuation(images.html), theme);
  if (text) text = convertLinksToFootnotes(*text, theme, on);
  auto rules = inlineCSSRules(theme);
  EXPECT_TRUE(rules.has_value());
  if (text && rules) text = css::applyInlineStyles(*text, *rules);
  if (text) text = applyWeChatFixes(*text, theme);
  if (text && on) text = injectDarkmode(*text, theme);
  if (text) text = fitCodeColors(*text, theme, on);
  EXPECT_TRUE(text.has_value());
  if (!text) return {};
  std::string page = wrapInPage(*text, theme, on);
  std::string html = footer ? appendAIGCFooter(*text) : *text;
  std::string digest = digestOfPlainText(htmlToTextWithoutReferences(html), kDigestLimit);
  return {footer ? appendAIGCFooter(page) : page, digest, images.images};
}

std::vector<std::pair<std::string, std::string>> articles() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& dir : {std::string(QUILLO_SOURCE_DIR) + "/tests/data/articles",
                          std::string(QUILLO_SOURCE_DIR) + "/examples"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() == ".md") {
        out.emplace_back(entry.path().filename().string(),
                         quillo::testing::readAll(entry.path().string()));
      }
    }
  }
  // Articles that lead the pipeline off its shortest path, and ones that
  // look as if they might but do not.
  const std::vector<std::pair<std::string, std::string>> edges = {
      {"bold ending in CJK punctuation", "**注意：**这里是正文。\n\n**a**b**c，**d\n"},
      {"bold punctuation across two bold texts", "**甲**乙**丙！？**丁\n"},
      {"bold without punctuation", "**bold** and *em*, [link](http://x.y) ![i](a.png)\n"},
      {"bold with attributes in raw HTML", "<strong class=\"x\">甲，</strong>\n"},
      {"closing bold tag in a comment", "<!-- <strong>a，</strong> -->\n\ntext\n"},
      {"closing bold tag in a script", "<script>var s = '<strong>a，</strong>';</script>\n"},
      {"plaintext element", "para\n\n<plaintext><b>raw</b>\n"},
      {"nested forms", "<form><div></form><form><p>x</p></div>\n\n- a\n- b\n"},
      {"html inside svg", "<svg><p>moved out</p></svg>\n\n[l](http://a.b)\n"},
      {"comment written with escapes", "<!-- a & b -->\n\n<!-->x -->\n\n- a\n"},
      {"content of an unclosed form", "<form>\n\nin the form\n\n- a\n"},
      {"style in a MathML token", "<math><mi><style>a&b<c</style></mi></math>\n\n- a\n"},
      {"only white space", " \n\t\n"},
      {"long digest with line breaks",
       "word\nword  word\r\n" + std::string(200, 'x') + "\n\n第一段　全角空格\n"},
  };
  out.insert(out.end(), edges.begin(), edges.end());
  return out;
}

ConvertInput inputFor(const std::string& source, const char* themeName, int mask) {
  const bool on = (mask & 1) != 0, footer = (mask & 2) != 0;
  ConvertInput input{source, themeName, {}};
  input.Options.DarkMode = input.Options.Footnotes = input.Options.Containers = on;
  input.Options.AIGCFooter = footer;
  ConvertOptionsAccess::setAIGCFooterSet(input.Options, true);
  return input;
}

TEST(ConvertReferenceTest, MatchesTheStageByStageRun) {
  auto converter = NewConverter({});
  for (const auto& [name, source] : articles()) {
    for (const char* themeName : {"default", "midnight", "minimal", "newspaper", "tech-modern"}) {
      for (int mask = 0; mask < 4; ++mask) {
        ConvertInput input = inputFor(source, themeName, mask);
        auto got = converter->Convert(input);
        ConvertOptionsAccess::setStageByStage(input.Options, true);
        auto want = converter->Convert(input);
        const std::string where = name + " with " + themeName + ", options " + std::to_string(mask);
        ASSERT_TRUE(got.has_value()) << where << ": " << got.error().text();
        ASSERT_TRUE(want.has_value()) << where << ": " << want.error().text();
        EXPECT_EQ(got->HTML, want->HTML) << where;
        EXPECT_EQ(got->Digest, want->Digest) << where;
        EXPECT_EQ(got->Images, want->Images) << where;
        EXPECT_EQ(got->Warnings, want->Warnings) << where;
      }
    }
  }
}

TEST(ConvertReferenceTest, StageByStageRunIsEachStagesTextFormInTurn) {
  auto converter = NewConverter({});
  theme::ThemeManager themes({});
  for (const auto& [name, source] : articles()) {
    for (const char* themeName : {"default", "midnight", "minimal"}) {
      auto theme = themes.Load(themeName);
      ASSERT_TRUE(theme.has_value());
      for (int mask = 0; mask < 4; ++mask) {
        ConvertInput input = inputFor(source, themeName, mask);
        ConvertOptionsAccess::setStageByStage(input.Options, true);
        auto got = converter->Convert(input);
        ASSERT_TRUE(got.has_value()) << name << ": " << got.error().text();
        Reference want = referenceConvert(source, *theme, (mask & 1) != 0, (mask & 2) != 0);
        const std::string where = name + " with " + themeName + ", options " + std::to_string(mask);
        EXPECT_EQ(got->HTML, want.html) << where;
        EXPECT_EQ(got->Digest, want.digest) << where;
        EXPECT_EQ(got->Images, want.images) << where;
      }
    }
  }
}

// An element that cannot be written (an SVG element named like an HTML
// void element, with content): the image stage passes the article on as it
// stands, and the next stage fails with the writer's error, both ways.
TEST(ConvertReferenceTest, UnwritableArticleFailsTheSameBothWays) {
  auto converter = NewConverter({});
  ConvertInput input = inputFor("<svg><source>t</source></svg> ![i](a.png)\n", "default", 3);
  auto got = converter->Convert(input);
  ConvertOptionsAccess::setStageByStage(input.Options, true);
  auto want = converter->Convert(input);
  ASSERT_FALSE(got.has_value());
  ASSERT_FALSE(want.has_value());
  EXPECT_EQ(got.error().text(), "render html fragment: void element <source> has child nodes");
  EXPECT_EQ(want.error().text(), got.error().text());
}

// A paragraph whose attributes the parser still takes, until the stages add
// a style and two dark-mode attributes: the final HTML is refused, so its
// digest is empty, although the tree the stages wrote out has text.
TEST(ConvertReferenceTest, DigestOfHtmlTheParserWouldRefuseIsEmpty) {
  std::string tag = "<p";
  for (int i = 0; i < 9998; ++i) tag += " a" + std::to_string(i);
  const std::string source = tag + ">words</p>\n";
  auto theme = theme::ThemeManager({}).Load("default");
  ASSERT_TRUE(theme.has_value());
  ConvertInput input{source, "default", {}};
  input.Options.DarkMode = input.Options.Footnotes = input.Options.Containers = true;
  auto converter = NewConverter({});
  auto got = converter->Convert(input);
  ASSERT_TRUE(got.has_value()) << got.error().text();
  ConvertOptionsAccess::setStageByStage(input.Options, true);
  auto stageByStage = converter->Convert(input);
  ASSERT_TRUE(stageByStage.has_value()) << stageByStage.error().text();
  Reference want = referenceConvert(source, *theme, true, false);
  EXPECT_EQ(got->HTML, want.html);
  EXPECT_EQ(stageByStage->HTML, want.html);
  EXPECT_EQ(want.digest, "");
  EXPECT_EQ(got->Digest, want.digest);
  EXPECT_EQ(stageByStage->Digest, want.digest);
}

}  // namespace
}  // namespace quillo::convert
