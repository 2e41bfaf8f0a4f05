// The stage table run with a shared tree against the same table run stage
// by stage, parsing and writing the article around every stage: the two must
// give the same result byte for byte. The corpus is real articles (the
// example article and Markdown documents of other projects under
// tests/data) plus hostile HTML that the parser rebuilds in unusual ways,
// under the built-in themes and test themes with unusual palettes.
#include "convert/pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "convert/converter.h"
#include "convert/options_access.h"
#include "convert/stages.h"
#include "html/article.h"
#include "markdown/containers.h"
#include "markdown/renderer.h"
#include "markdown/source_preparation.h"
#include "stage_cases.h"
#include "support/run_process.h"
#include "theme/theme.h"

namespace quillo::convert {
namespace {

// The table for `theme` and `options` run on `html`, shared or stage by stage.
std::expected<ConvertResult, base::Error> runTable(const std::string& html,
                                                   const theme::Theme& theme,
                                                   const ConvertOptions& options,
                                                   bool stageByStage) {
  // The stages write their outputs into result, so result is returned only when every stage
  // succeeded. Otherwise the first stage error is passed on.
  ConvertResult result;
  html::Article article(html);
  // The last argument picks the run. False lets the stages share one tree; true parses and writes
  // the article around every stage, which is the reference.
  auto done = runStages(article, conversionStages(theme, options, result), stageByStage);
  if (!done) return std::unexpected(done.error());
  return result;
}

// The name only labels failure messages, together with the theme and option mask.
struct Sample {
  std::string name;
  std::string html;  // input to the tree stages
};

// A directory that does not exist is skipped rather than failing, so only the articles present are
// used.
std::vector<std::string> articleFiles() {
  std::vector<std::string> files;
  for (const auto& dir : {std::string(QUILLO_SOURCE_DIR) + "/tests/data/articles",
                          std::string(QUILLO_SOURCE_DIR) + "/examples"}) {
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() == ".md") files.push_back(entry.path().string());
    }
  }
  // Sorting keeps the sample order the same on every run, since directory iteration has no fixed
  // order.
  std::sort(files.begin(), files.end());
  return files;
}

// What the stages receive in a conversion: rendered Markdown.
std::vector<Sample> articleSamples(const theme::Theme& theme) {
  // Containers are preprocessed with the given theme before rendering, as in a conversion. A file
  // that fails to render is reported and left out of the samples.
  markdown::Renderer renderer;
  std::vector<Sample> samples;
  for (const std::string& file : articleFiles()) {
    std::string source = markdown::preprocessContainers(theme, quillo::testing::readAll(file));
    auto html = renderer.markdownToHTML(source);
    EXPECT_TRUE(html.has_value()) << file;
    if (!html) continue;
    samples.push_back({file, std::move(*html)});
  }
  return samples;
}

// HTML that the parser rebuilds in unusual ways, and markup the stages meet in
// odd places.
std::vector<Sample> hostileSamples() {
  // Three hundred unclosed repetitions leave 1200 open elements when the text ends, for the parser
  // to close.
  std::string deep;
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
         // Taking sizeof minus one keeps the embedded NUL bytes and drops only the terminator.
         // Building the string from the pointer alone would stop at the first NUL.
         const char html[] = "<p>a\0b\xff<a href=\"x\0\">c</a></p>";
         return std::string(html, sizeof html - 1);
       }()},
  };
}

class PipelineTest : public ::testing::Test {
 protected:
  // The list is five built-in themes plus five test themes. One that fails to load is reported and
  // the rest are still used.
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

  // Every sample runs under every theme with four option sets. The shared-tree run must match the
  // stage-by-stage reference in outcome and in each output.
  static void expectSameAsReference(const std::vector<Sample>& samples,
                                    const std::vector<theme::Theme>& themes) {
    for (const Sample& sample : samples) {
      for (const theme::Theme& theme : themes) {
        // Bit 0 turns on footnotes and bit 1 dark mode, so mask 2 is dark mode alone. Mask 3 also
        // turns on anti-fingerprinting and the AIGC footer.
        for (int mask = 0; mask < 4; ++mask) {
          // The last mask turns on every stage, the style variation drawing
          // the same numbers in both runs.
          std::mt19937_64 gotRandom(mask), wantRandom(mask);
          ConvertOptions options;
          options.Footnotes = (mask & 1) != 0;
          options.DarkMode = (mask & 2) != 0;
          options.AntiFingerprint = options.AIGCFooter = mask == 3;
          ConvertOptionsAccess::setAIGCFooterSet(options, true);
          ConvertOptionsAccess::setRandom(options, &gotRandom);
          // The shared-tree run is the one under test. The stage-by-stage run below is the
          // expected result.
          auto got = runTable(sample.html, theme, options, false);
          ConvertOptionsAccess::setRandom(options, &wantRandom);
          auto want = runTable(sample.html, theme, options, true);
          const std::string where =
              sample.name + " with " + theme.Name + ", options " + std::to_string(mask);
          // Both runs must fail or both succeed. When both fail, their error texts must agree and
          // there are no outputs to compare.
          ASSERT_EQ(got.has_value(), want.has_value()) << where;
          if (!got) {
            EXPECT_EQ(got.error().text(), want.error().text()) << where;
            continue;
          }
          EXPECT_EQ(got->HTML, want->HTML) << where;
          EXPECT_EQ(got->Digest, want->Digest) << where;
          EXPECT_EQ(got->Images, want->Images) << where;
          EXPECT_EQ(got->Warnings, want->Warnings) << where;
        }
      }
    }
  }
};

TEST_F(PipelineTest, RealArticlesMatchTheStageByStageReference) {
  // The corpus is rendered once, with the first theme (the built-in default), then checked under
  // every theme. At least four files must be found so the corpus is really there.
  auto all = themes();
  auto samples = articleSamples(all.front());
  ASSERT_GE(samples.size(), 4u);
  expectSameAsReference(samples, all);
}

TEST_F(PipelineTest, HostileHtmlMatchesTheStageByStageReference) {
  expectSameAsReference(hostileSamples(), themes());
}

// The broken stylesheet yields exactly one warning. The paragraph's colour is one the stages write
// themselves, since the heading gets no style at all.
TEST_F(PipelineTest, BrokenThemeStylesheetGivesOneWarningAndNoThemeStyles) {
  auto theme = theme::parseTheme(testing::stageTheme("broken-css"));
  ASSERT_TRUE(theme.has_value());
  auto got = runTable("<h2>t</h2><p>x</p>", *theme, {}, false);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->HTML, "<h2>t</h2><p style=\"color: #333333\">x</p>");
  ASSERT_EQ(got->Warnings.size(), 1u);
  EXPECT_TRUE(got->Warnings[0].starts_with("theme css parse: parse theme css: "))
      << got->Warnings[0];
}

// The table in order, and only the stages the options and theme ask for.
TEST_F(PipelineTest, TableHoldsTheStagesAskedFor) {
  theme::ThemeManager builtIn({});
  auto theme = builtIn.Load("default");
  ASSERT_TRUE(theme.has_value());
  // Collects the stage names in table order. Building the table runs no stage, so result stays
  // untouched.
  auto names = [&](const ConvertOptions& options) {
    ConvertResult result;
    std::vector<std::string> out;
    for (const Stage& stage : conversionStages(*theme, options, result)) {
      out.emplace_back(stage.name);
    }
    return out;
  };
  // Default options give nine stages. Turning on dark mode, anti-fingerprinting and the AIGC
  // footer adds their three stages at fixed places, with digest kept last.
  EXPECT_EQ(names({}), (std::vector<std::string>{"images", "bold punctuation", "lists", "footnotes",
                                                 "theme css", "wechat fixes", "code colours",
                                                 "page", "digest"}));
  ConvertOptions all;
  all.DarkMode = all.AntiFingerprint = all.AIGCFooter = true;
  ConvertOptionsAccess::setAIGCFooterSet(all, true);
  EXPECT_EQ(names(all),
            (std::vector<std::string>{"images", "bold punctuation", "lists", "footnotes",
                                      "theme css", "wechat fixes", "dark mode", "code colours",
                                      "style variation", "page", "aigc footer", "digest"}));
}

// A text stage that changes nothing keeps the tree; one that changes the
// text makes the next tree stage parse it.
TEST(RunStagesTest, TreeIsSharedUntilTheTextChanges) {
  // An empty text node is written as nothing: only the tree it was added to
  // still has it.
  EditTree mark = [](html::FragmentDoc& doc) -> std::expected<void, base::Error> {
    // The stage appends an empty text node. Writing the tree drops it, so only a tree that reaches
    // check unwritten still ends with it.
    html::appendChild(html::fragmentRoot(doc), html::textNode(doc, ""));
    return {};
  };
  bool marked = false;
  EditTree check = [&](html::FragmentDoc& doc) -> std::expected<void, base::Error> {
    const html::Node* last = html::fragmentRoot(doc)->lastChild();
    marked = last != nullptr && last->isText() && last->data.empty();
    return {};
  };
  // Runs mark, a text stage, then check on one paragraph. It returns the final text, or `<error>`
  // when the article cannot give one.
  auto run = [&](EditText between) {
    html::Article article(std::string("<p>a</p>"));
    std::vector<Stage> stages = {{.name = "mark", .work = mark},
                                 {.name = "text", .work = std::move(between)},
                                 {.name = "check", .work = check}};
    EXPECT_TRUE(runStages(article, stages, false).has_value());
    auto text = article.text();
    return text ? **text : "<error>";
  };
  // A text stage that returns its input unchanged keeps the tree, so check still sees the empty
  // node.
  EXPECT_EQ(run([](std::string_view html) { return std::string(html); }), "<p>a</p>");
  EXPECT_TRUE(marked);
  // Appending a paragraph changes the text, so check works on a freshly parsed tree without the
  // empty node.
  EXPECT_EQ(run([](std::string_view html) { return std::string(html) + "<p>b</p>"; }),
            "<p>a</p><p>b</p>");
  EXPECT_FALSE(marked);
}

// A lenient stage passes on what the parser refuses; a strict one fails.
TEST(RunStagesTest, LenientStagesPassOnRefusedText) {
  // With 10001 attributes the parser refuses the tag, as the strict run's parse error below shows.
  std::string tag = "<p";
  for (int i = 0; i < 10001; ++i) tag += " a" + std::to_string(i);
  const std::string refused = tag + ">x</p>";
  bool ran = false;
  EditTree mark = [&](html::FragmentDoc&) -> std::expected<void, base::Error> {
    ran = true;
    return {};
  };
  html::Article article(refused);
  // The lenient stage is skipped: its work never runs and the text passes on unchanged.
  EXPECT_TRUE(runStages(article, {{.name = "lenient", .work = mark, .lenient = true}}, false));
  EXPECT_FALSE(ran);
  EXPECT_EQ(**article.text(), refused);
  // The same article under a strict stage fails at parsing, before the stage's work runs.
  auto strict = runStages(article, {{.name = "strict", .work = mark}}, false);
  ASSERT_FALSE(strict.has_value());
  EXPECT_TRUE(strict.error().text().starts_with("parse html fragment: ")) << strict.error().text();
}

TEST_F(PipelineTest, ConvertWithABrokenThemeStylesheetWarnsOnce) {
  quillo::testing::TempDir dir;
  dir.write("broken-css.yaml", testing::stageTheme("broken-css"));
  // Runs a full conversion with the theme loaded from a directory, so the warning must survive the
  // converter as well as the stage table.
  auto got = NewConverter({dir.path()})->Convert({"# T\n\n## h\n\n- a\n\ntext", "broken-css", {}});
  ASSERT_TRUE(got.has_value()) << got.error().text();
  ASSERT_EQ(got->Warnings.size(), 1u);
  EXPECT_TRUE(got->Warnings[0].starts_with("theme css parse: parse theme css: "))
      << got->Warnings[0];
  // Only the styles the stages write themselves.
  EXPECT_EQ(got->HTML.find("color: red"), std::string::npos);
  // The heading keeps no style, since the theme's styles are dropped.
  EXPECT_NE(got->HTML.find("<h2>h</h2>"), std::string::npos) << got->HTML;
  EXPECT_NE(got->HTML.find("<p style=\"color: #333333\">text</p>"), std::string::npos) << got->HTML;
}

}  // namespace
}  // namespace quillo::convert
