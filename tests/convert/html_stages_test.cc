// The shared-tree run of the HTML stages against the reference it must equal
// byte for byte: each stage's text form in turn, parsing and writing the
// article around every stage. The corpus is real articles (the example
// article and Markdown documents of other projects under tests/data) plus
// hostile HTML that the parser rebuilds in unusual ways.
#include "convert/html_stages.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "convert/bold_punctuation.h"
#include "convert/code_colors.h"
#include "convert/converter.h"
#include "convert/css_inline.h"
#include "convert/darkmode.h"
#include "convert/footnotes.h"
#include "convert/images.h"
#include "convert/lists.h"
#include "convert/page_wrapper.h"
#include "convert/wechat_fixes.h"
#include "css/inline_styles.h"
#include "markdown/containers.h"
#include "markdown/renderer.h"
#include "markdown/source_preparation.h"
#include "stage_cases.h"
#include "support/run_process.h"
#include "theme/theme.h"

namespace quillo::convert {
namespace {

// Runs the stages in their text form, where each stage takes and returns a string and so parses
// and rewrites the whole article itself. The order is lists, link footnotes, inline theme CSS,
// WeChat fixes, dark mode only when asked, then code colours. The first error skips every later
// stage and is returned as it is.
std::expected<std::string, base::Error> referenceStages(std::string_view html,
                                                        const theme::Theme& theme,
                                                        const TreeStageOptions& options,
                                                        std::vector<std::string>& warnings) {
  auto text = convertListsToSections(html, theme);
  if (text) text = convertLinksToFootnotes(*text, theme, options.footnotes);
  if (text) {
    // A theme stylesheet that fails to parse is not a failure. The inline-style step is skipped,
    // one warning prefixed "theme css parse: " is recorded, and the later stages still run.
    if (auto rules = inlineCSSRules(theme)) {
      text = css::applyInlineStyles(*text, *rules);
    } else {
      warnings.push_back("theme css parse: " + rules.error().text());
    }
  }
  if (text) text = applyWeChatFixes(*text, theme);
  if (text && options.darkMode) text = injectDarkmode(*text, theme);
  // Code colours run in both modes; the dark-mode flag is passed in rather than deciding whether
  // the stage runs.
  if (text) text = fitCodeColors(*text, theme, options.darkMode);
  return text;
}

// One input to the comparison; name appears only in failure messages.
struct Sample {
  std::string name;
  std::string html;  // input to the tree stages
};

// Collects the .md files under the two directories and skips a directory that does not exist.
// Sorting makes the sample order, and so the failure output, independent of directory iteration
// order.
std::vector<std::string> articleFiles() {
  std::vector<std::string> files;
  for (const auto& dir : {std::string(QUILLO_SOURCE_DIR) + "/tests/data/articles",
                          std::string(QUILLO_SOURCE_DIR) + "/examples"}) {
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() == ".md") files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// What the tree stages receive in a conversion: rendered Markdown after the
// image stage and the bold-punctuation fix.
std::vector<Sample> articleSamples(const theme::Theme& theme) {
  markdown::Renderer renderer;
  std::vector<Sample> samples;
  for (const std::string& file : articleFiles()) {
    // Containers are expanded with the one theme passed in, so every theme in the comparison sees
    // the same fixed HTML input.
    std::string source = markdown::preprocessContainers(theme, quillo::testing::readAll(file));
    auto html = renderer.markdownToHTML(source);
    EXPECT_TRUE(html.has_value()) << file;
    // A file that fails to render is reported and then skipped, so the remaining files are still
    // compared.
    if (!html) continue;
    samples.push_back({file, fixCJKBoldPunctuation(processImages(*html).html)});
  }
  return samples;
}

// HTML that the parser rebuilds in unusual ways, and markup the stages meet in
// odd places.
std::vector<Sample> hostileSamples() {
  std::string deep;
  // 300 levels of div, ul, li and a, each link opened inside the one before it and none closed.
  for (int i = 0; i < 300; ++i) deep += "<div><ul><li><a href=\"d\">";
  deep += "x";
  return {
      {"link inside svg", "<p><svg><a href=\"s\"><text>t</text></a><circle/></svg> after</p>"},
      {"link inside math", "<math><mi>x</mi><a href=\"m\">y</a><mo>+</mo></math>"},
      {"html inside an svg integration point",
       "<svg><foreignObject><ul><li><a href=\"f\">f</a></li></ul></foreignObject></svg>"},
      {"plaintext after a link", "<p><a href=\"p\">l</a></p><plaintext><b>raw</b></p>"},
      {"plaintext alone", "<ul><li>a</li></ul><plaintext>a</plaintext>b"},
      {"nested forms", "<form><div></form><form><ul><li>x</li></ul><a href=\"n\">n</a></div>"},
      {"unclosed tags", "<p><b><i><a href=\"u\">u<ul><li>x<ol><li>y"},
      {"misnested formatting", "<b><p>a</b>b<a href=\"z\">c<a href=\"w\">d</a></p>"},
      {"lists in tables and links in lists",
       "<table><tr><td><ul><li><a href=\"t\">t</a></li></ul></td></tr><a "
       "href=\"fp\">fp</a></table>"},
      {"raw text elements",
       "<noscript><a href=\"x\">n</a></noscript><textarea><ul></textarea>"
       "<style>p{}</style><script>a<b</script><xmp><a href=1></xmp>"},
      {"template content", "<template><ul><li><a href=\"t\">t</a></li></ul></template>"},
      {"pre with leading line feeds", "<pre>\n\nx</pre><pre><a href=\"p\">\nq</a></pre>"},
      {"lists inside a paragraph-like context", "<p>a<ul><li><p>b</p></li></ul>c</p>"},
      {"annotation-xml",
       "<math><annotation-xml encoding=\"text/html\"><ul><li>a</li></ul>"
       "<a href=\"q\">q</a></annotation-xml></math>"},
      {"deep nesting", deep},
      {"nul and invalid bytes",
       [] {
         // sizeof counts the terminating NUL, hence the -1. Building the string from a pointer and
         // a length keeps the embedded NULs, which a plain C-string constructor would stop at.
         const char html[] = "<p>a\0b\xff<a href=\"x\0\">c</a></p>";
         return std::string(html, sizeof html - 1);
       }()},
  };
}

class HtmlStagesTest : public ::testing::Test {
 protected:
  // Loads five built-in themes and five stage themes. A theme that fails to load is reported and
  // left out, so the rest are still used. The first entry, default when it loads, is the one used
  // to build the article samples.
  static std::vector<theme::Theme> themes() {
    std::vector<theme::Theme> out;
    theme::ThemeManager builtIn({});
    for (const char* name : {"default", "midnight", "minimal", "newspaper", "tech-modern"}) {
      auto t = builtIn.Load(name);
      EXPECT_TRUE(t.has_value()) << name;
      if (t) out.push_back(std::move(*t));
    }
    for (const char* name : {"plain", "colored", "variables", "broken-css", "control-colors"}) {
      auto t = theme::parseTheme(testing::stageTheme(name));
      EXPECT_TRUE(t.has_value()) << name << ": " << (t ? "" : t.error().text());
      if (t) out.push_back(std::move(*t));
    }
    return out;
  }

  static void expectSameAsReference(const std::vector<Sample>& samples,
                                    const std::vector<theme::Theme>& themes) {
    for (const Sample& sample : samples) {
      for (const theme::Theme& theme : themes) {
        // Bit 0 turns on footnotes and bit 1 dark mode, so masks 0 to 3 cover all four
        // combinations; for example, mask 2 is dark mode without footnotes.
        for (int mask = 0; mask < 4; ++mask) {
          TreeStageOptions options{.footnotes = (mask & 1) != 0, .darkMode = (mask & 2) != 0};
          std::vector<std::string> gotWarnings, wantWarnings;
          auto got = runTreeStages(sample.html, theme, options, gotWarnings);
          auto want = referenceStages(sample.html, theme, options, wantWarnings);
          // Both runs must succeed or fail together. When both fail, neither output nor error text
          // is compared.
          ASSERT_EQ(got.has_value(), want.has_value()) << sample.name;
          if (!got) continue;
          EXPECT_EQ(*got, *want) << sample.name << " with " << theme.Name << ", options " << mask;
          // Warnings are compared as an ordered list, so both their count and their order must
          // match.
          EXPECT_EQ(gotWarnings, wantWarnings) << sample.name;
        }
      }
    }
  }
};

TEST_F(HtmlStagesTest, RealArticlesMatchTheStageByStageReference) {
  auto all = themes();
  auto samples = articleSamples(all.front());
  // Requiring at least four samples makes the test fail when the data directories are missing,
  // instead of passing with nothing compared.
  ASSERT_GE(samples.size(), 4u);
  expectSameAsReference(samples, all);
}

TEST_F(HtmlStagesTest, HostileHtmlMatchesTheStageByStageReference) {
  expectSameAsReference(hostileSamples(), themes());
}

TEST_F(HtmlStagesTest, BrokenThemeStylesheetGivesOneWarningAndNoThemeStyles) {
  auto theme = theme::parseTheme(testing::stageTheme("broken-css"));
  ASSERT_TRUE(theme.has_value());
  std::vector<std::string> warnings;
  // Empty options turn off both footnotes and dark mode.
  auto got = runTreeStages("<h2>t</h2><p>x</p>", *theme, {}, warnings);
  ASSERT_TRUE(got.has_value());
  // An exact match, so any style taken from the broken stylesheet, or any style dropped from the
  // h2 or p, fails the test.
  EXPECT_EQ(*got, "<h2>t</h2><p style=\"color: #333333\">x</p>");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("theme css parse: parse theme css: ")) << warnings[0];
}

// The whole conversion against the same steps done one by one, each tree
// stage parsing and writing the article itself.
TEST_F(HtmlStagesTest, ConvertMatchesTheStageByStageReference) {
  auto converter = NewConverter({});
  markdown::Renderer renderer;
  theme::ThemeManager builtIn({});
  for (const std::string& file : articleFiles()) {
    const std::string source = quillo::testing::readAll(file);
    for (const char* name : {"default", "midnight", "minimal", "newspaper", "tech-modern"}) {
      auto theme = builtIn.Load(name);
      ASSERT_TRUE(theme.has_value());
      for (bool on : {false, true}) {
        // One flag sets dark mode, footnotes and containers together, so only two of the eight
        // option combinations are checked here.
        ConvertInput input{source, name, {}};
        input.Options.DarkMode = input.Options.Footnotes = input.Options.Containers = on;
        auto got = converter->Convert(input);
        ASSERT_TRUE(got.has_value()) << file << ": " << got.error().text();

        // The reference strips the H1 first, expands containers only when the options are on, then
        // renders, processes images and fixes bold punctuation before the text-form stages.
        std::string md = markdown::stripH1(source);
        if (on) md = markdown::preprocessContainers(*theme, md);
        auto html = renderer.markdownToHTML(md);
        ASSERT_TRUE(html.has_value());
        // The processed images are kept so the image list Convert reports can be compared as well.
        ProcessedImages images = processImages(*html);
        std::vector<std::string> warnings;
        auto want = referenceStages(fixCJKBoldPunctuation(images.html), *theme,
                                    {.footnotes = on, .darkMode = on}, warnings);
        ASSERT_TRUE(want.has_value());
        // The page wrapper takes the same flag, so dark mode also reaches the wrapping step.
        EXPECT_EQ(got->HTML, wrapInPage(*want, *theme, on))
            << file << " with " << name << (on ? ", all options" : "");
        EXPECT_EQ(got->Images, images.images) << file;
        // Every built-in theme's stylesheet parses: no warning.
        EXPECT_TRUE(got->Warnings.empty()) << file << " with " << name;
      }
    }
  }
}

TEST_F(HtmlStagesTest, ConvertWithABrokenThemeStylesheetWarnsOnce) {
  quillo::testing::TempDir dir;
  dir.write("broken-css.yaml", testing::stageTheme("broken-css"));
  // The first line, "# T", is the article title; the body below it has a heading, a list and a
  // paragraph, so several stages have work to do.
  auto got = NewConverter({dir.path()})->Convert({"# T\n\n## h\n\n- a\n\ntext", "broken-css", {}});
  ASSERT_TRUE(got.has_value()) << got.error().text();
  ASSERT_EQ(got->Warnings.size(), 1u);
  EXPECT_TRUE(got->Warnings[0].starts_with("theme css parse: parse theme css: "))
      << got->Warnings[0];
  // Only the styles the stages write themselves.
  EXPECT_EQ(got->HTML.find("color: red"), std::string::npos);
  // The h2 carries no style attribute at all, because no theme rule applied.
  EXPECT_NE(got->HTML.find("<h2>h</h2>"), std::string::npos) << got->HTML;
  EXPECT_NE(got->HTML.find("<p style=\"color: #333333\">text</p>"), std::string::npos) << got->HTML;
}

// Only the plaintext element and the misnested form pair are expected to reparse differently.
// Foreign content and integration points, including an annotation-xml whose encoding is written in
// upper case, parse back the same.
TEST(MayReparseDifferentlyTest, Table) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"<p>a</p><ul><li>b</li></ul>", false},
      {"<svg><foreignObject><p>x</p></foreignObject><desc><b>d</b></desc></svg>", false},
      {"<math><mi><b>x</b></mi><annotation-xml "
       "encoding=\"TEXT/HTML\"><p>y</p></annotation-xml></math>",
       false},
      {"<form><p>a</p></form><form>b</form>", false},
      {"<plaintext>x", true},
      {"<form><div></form><form>", true},
      {"<math><annotation-xml><svg><foreignObject><p>ok</p></foreignObject></svg></"
       "annotation-xml></math>",
       false},
  };
  for (const auto& [html, want] : cases) {
    // Each string is parsed as a fragment, and the check runs on the resulting tree, not on the
    // source text.
    auto doc = html::newFragmentDoc(html);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(mayReparseDifferently(html::fragmentRoot(*doc)), want) << html;
  }
  // An HTML element placed inside SVG by an edit, as the footnote stage does
  // with a link in SVG, would be moved out by the parser.
  auto doc = html::newFragmentDoc("<svg><a href=\"x\">t</a></svg>");
  ASSERT_TRUE(doc.has_value());
  // As parsed, the link stays inside SVG and raises no concern; only the edit made below changes
  // the result.
  EXPECT_FALSE(mayReparseDifferently(html::fragmentRoot(*doc)));
  // The svg is the fragment root's first child because the source begins with it.
  html::Node* svg = html::fragmentRoot(*doc)->firstChild();
  html::appendChild(svg, html::newElement(*doc, "sup"));
  EXPECT_TRUE(mayReparseDifferently(html::fragmentRoot(*doc)));
}

}  // namespace
}  // namespace quillo::convert
