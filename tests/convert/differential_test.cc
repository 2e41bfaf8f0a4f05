// The one-tree conversion against the reference that parses and writes the
// article around every stage (text_conversion.h): over real articles, the
// case files, the CommonMark examples and generated Markdown, under the
// built-in themes and test themes with unusual palettes, both must give the
// same result byte for byte, or the same error. The only excused
// differences are where writing a stage's tree and parsing it again would
// not give that tree back (the reference then works on what the parser
// rebuilt, the one tree on what the stage built), and a reference that the
// parser refuses part way because the stages made the article too large.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "convert/conversion.h"
#include "markdown/renderer.h"
#include "stage_cases.h"
#include "support/case_file.h"
#include "support/run_process.h"
#include "text_conversion.h"
#include "theme/theme.h"

namespace quillo::convert {
namespace {

struct Article {
  std::string name;
  std::string markdown;
};

std::vector<LoadedTheme> allThemes() {
  std::vector<LoadedTheme> out;
  theme::ThemeManager builtIn({});
  for (const char* name : {"default", "midnight", "minimal", "newspaper", "tech-modern"}) {
    auto t = builtIn.Load(name);
    EXPECT_TRUE(t.has_value()) << name;
    if (t) out.push_back(loadTheme(std::move(*t)));
  }
  for (const char* name : {"plain", "colored", "variables", "broken-css", "control-colors"}) {
    auto t = theme::parseTheme(testing::stageTheme(name));
    EXPECT_TRUE(t.has_value()) << name << ": " << (t ? "" : t.error().text());
    if (t) out.push_back(loadTheme(std::move(*t)));
  }
  return out;
}

ConvertInput inputFor(const std::string& markdown, int mask) {
  ConvertInput input{markdown, "", {}};
  ConvertOptions& o = input.Options;
  o.Footnotes = o.Containers = (mask & 1) != 0;
  o.DarkMode = (mask & 2) != 0;
  o.AntiFingerprint = o.AIGCFooter = mask == 3;
  return input;
}

class DifferentialTest : public ::testing::Test {
 protected:
  // Converts both ways; returns false when the difference is excused.
  bool compare(const std::string& where, const LoadedTheme& theme, const ConvertInput& input) {
    std::mt19937_64 gotRandom(where.size()), wantRandom(where.size());
    auto got = convertArticle(renderer_, theme, input, gotRandom);
    auto want = testing::convertThroughText(renderer_, theme, input, wantRandom);
    if (!want) {
      // The one tree never parses twice: a reference that fails otherwise
      // failed on what a parse rebuilt, refused or wrote.
      const std::string& error = want.error().text();
      const bool reparsed =
          error.starts_with("parse html fragment: ") || error.starts_with("render html fragment: ");
      if (reparsed && (got || got.error().text() != error)) return false;
      EXPECT_FALSE(got.has_value()) << where << ": the reference fails with " << error;
      if (!got) {
        EXPECT_EQ(got.error().text(), error) << where;
      }
      return true;
    }
    EXPECT_TRUE(got.has_value()) << where << ": " << got.error().text();
    if (!got) return true;
    const ConvertResult& w = want->result;
    const bool same = got->HTML == w.HTML && got->Digest == w.Digest && got->Images == w.Images;
    if (!same && !want->readsBack) return false;
    EXPECT_EQ(got->HTML, w.HTML) << where;
    EXPECT_EQ(got->Digest, w.Digest) << where;
    EXPECT_EQ(got->Images, w.Images) << where;
    EXPECT_EQ(got->Warnings, w.Warnings) << where;
    EXPECT_EQ(got->Title, w.Title) << where;
    EXPECT_EQ(got->ThemeName, w.ThemeName) << where;
    return true;
  }

  // Every article under every theme and option set; none may need an excuse
  // but under the theme whose palette holds bytes the parser changes (the
  // one tree writes them as references; the reference reads them back).
  void expectSameEverywhere(const std::vector<Article>& articles) {
    for (const Article& article : articles) {
      for (const LoadedTheme& theme : themes_) {
        for (int mask = 0; mask < 4; ++mask) {
          const std::string where =
              article.name + " with " + theme.theme.Name + ", options " + std::to_string(mask);
          const bool same = compare(where, theme, inputFor(article.markdown, mask));
          EXPECT_TRUE(same || theme.theme.Name == "control-colors")
              << where << ": differs where the reference re-parsed";
        }
      }
    }
  }

  markdown::Renderer renderer_;
  std::vector<LoadedTheme> themes_ = allThemes();
};

std::vector<Article> corpus() {
  std::vector<Article> out;
  for (const auto& dir : {std::string(QUILLO_SOURCE_DIR) + "/tests/data/articles",
                          std::string(QUILLO_SOURCE_DIR) + "/examples"}) {
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() == ".md") {
        out.push_back(
            {entry.path().filename().string(), quillo::testing::readAll(entry.path().string())});
      }
    }
  }
  std::sort(out.begin(), out.end(),
            [](const Article& a, const Article& b) { return a.name < b.name; });
  return out;
}

std::vector<Article> examplesOf(const std::string& path) {
  std::vector<Article> out;
  auto text = base::readFile(path);
  if (!text) return out;
  for (const quillo::testing::Example& e : quillo::testing::parseExamples(*text)) {
    out.push_back(
        {path.substr(path.rfind('/') + 1) + " example " + std::to_string(e.number), e.input});
  }
  return out;
}

TEST_F(DifferentialTest, RealArticles) {
  auto articles = corpus();
  ASSERT_GE(articles.size(), 1u);
  // Articles that take the stages off their plainest path.
  articles.push_back({"bold ending in CJK punctuation",
                      "**注意：**这里是正文。\n\n**a**b**c，**d\n\n**甲**乙**丙！？**丁\n"});
  articles.push_back(
      {"comment and raw html", "<!-- a comment -->\n\n<div align=\"center\">x</div>\n"});
  articles.push_back({"only white space", " \n\t\n"});
  articles.push_back({"long digest with line breaks",
                      "word\nword  word\r\n" + std::string(200, 'x') + "\n\n第一段　全角空格\n"});
  expectSameEverywhere(articles);
}

TEST_F(DifferentialTest, CaseFiles) {
  const std::string dir = std::string(QUILLO_SOURCE_DIR) + "/tests/cases/markdown/";
  std::vector<Article> articles = examplesOf(dir + "rendering.md");
  std::vector<Article> containers = examplesOf(dir + "containers.md");
  ASSERT_FALSE(articles.empty());
  ASSERT_FALSE(containers.empty());
  articles.insert(articles.end(), containers.begin(), containers.end());
  expectSameEverywhere(articles);
}

TEST_F(DifferentialTest, CommonMarkExamples) {
  auto examples =
      examplesOf(std::string(QUILLO_SOURCE_DIR) + "/.cache/commonmark-spec/0.29.0/spec.txt");
  if (examples.empty())
    GTEST_SKIP() << "CommonMark examples not fetched (scripts/fetch-test-data.sh)";
  size_t excused = 0;
  for (size_t i = 0; i < examples.size(); ++i) {
    // One theme and option set per example, turning through all of them.
    const LoadedTheme& theme = themes_[i % themes_.size()];
    const int mask = static_cast<int>(i / themes_.size()) % 4;
    if (!compare(examples[i].name, theme, inputFor(examples[i].markdown, mask)) &&
        theme.theme.Name != "control-colors") {
      ++excused;
      std::printf("differs where the reference re-parsed: %s\n", examples[i].name.c_str());
    }
  }
  // Only the CDATA section, which the parser reads as a comment that the
  // serialiser writes with escapes, and the reference then reads back
  // escaped once more.
  EXPECT_LE(excused, 1u);
}

// Markdown made of pieces that meet every stage, in random order; with
// `rawHtml`, also raw HTML that the parser rebuilds.
std::string generatedMarkdown(std::mt19937_64& random, bool rawHtml) {
  static const std::vector<std::string> kMarkdown = {"# ",
                                                     "## ",
                                                     "**",
                                                     "*",
                                                     "_",
                                                     "`",
                                                     "\n```cpp\nint a = 1;\n```\n",
                                                     "\n```\nplain\n```\n",
                                                     "\n",
                                                     "\n\n",
                                                     "- ",
                                                     "1. ",
                                                     "> ",
                                                     "- [ ] ",
                                                     "[a](http://x.y)",
                                                     "![i](a.png)",
                                                     "[^1]",
                                                     "\n\n[^1]: note\n",
                                                     "\n| a | b |\n|---|---|\n| c | d |\n",
                                                     "，",
                                                     "。",
                                                     "：",
                                                     "中文",
                                                     "word ",
                                                     "&amp;",
                                                     "&nbsp;",
                                                     "\n::: tip\n",
                                                     "\n:::\n",
                                                     "font-size: 17px ",
                                                     "font-size: 22px ",
                                                     "margin: 0 0 16px 0 ",
                                                     "\n    indented code\n",
                                                     "\t",
                                                     "https://example.com ",
                                                     "\\",
                                                     "[",
                                                     "]",
                                                     "(",
                                                     ")",
                                                     "\n---\n",
                                                     "\n\n注释\n\n"};
  static const std::vector<std::string> kHtml = {"<div>",
                                                 "</div>",
                                                 "<b>",
                                                 "<strong>",
                                                 "</strong>",
                                                 "<!-- c -->",
                                                 "<script>var s = '<strong>a，</strong>';</script>",
                                                 "<style>p{margin: 0 0 16px 0}</style>",
                                                 "<plaintext>",
                                                 "<svg><p>",
                                                 "<math><mi>",
                                                 "<table><tr><td>",
                                                 "<br>",
                                                 "<img src=x>",
                                                 "<form>",
                                                 "<noscript>n</noscript>",
                                                 "<template>t</template>",
                                                 "<a href=\"z\">",
                                                 "</a>",
                                                 "<p align=\"center\">",
                                                 "<sup>[1]</sup>"};
  std::string out;
  const int count = std::uniform_int_distribution<int>(1, 40)(random);
  for (int i = 0; i < count; ++i) {
    const bool html = rawHtml && std::uniform_int_distribution<int>(0, 3)(random) == 0;
    const std::vector<std::string>& pieces = html ? kHtml : kMarkdown;
    out += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
  }
  return out;
}

// Markdown alone never needs an excuse.
TEST_F(DifferentialTest, GeneratedMarkdown) {
  std::mt19937_64 random(20261217);
  for (size_t i = 0; i < 1000; ++i) {
    const std::string markdown = generatedMarkdown(random, false);
    const LoadedTheme& theme = themes_[i % themes_.size()];
    const int mask = static_cast<int>(i / themes_.size()) % 4;
    const std::string where = "generated " + std::to_string(i) + ": " + markdown;
    EXPECT_TRUE(compare(where, theme, inputFor(markdown, mask)) ||
                theme.theme.Name == "control-colors")
        << where << ": differs where the reference re-parsed";
  }
}

TEST_F(DifferentialTest, GeneratedMarkdownWithRawHtml) {
  std::mt19937_64 random(1217);
  for (size_t i = 0; i < 1000; ++i) {
    const std::string markdown = generatedMarkdown(random, true);
    compare("generated with html " + std::to_string(i) + ": " + markdown,
            themes_[i % themes_.size()], inputFor(markdown, static_cast<int>(i / 10) % 4));
  }
}

// The inputs the fuzzer once found faults with.
TEST_F(DifferentialTest, FuzzRegressions) {
  for (const char* dir : {"convert", "pipeline"}) {
    const std::string path = std::string(QUILLO_SOURCE_DIR) + "/fuzz/regressions/" + dir;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      const std::string bytes = quillo::testing::readAll(entry.path().string());
      if (bytes.empty()) continue;
      for (const LoadedTheme& theme : themes_) {
        ConvertInput input = inputFor(bytes.substr(1), (bytes[0] & 0x80) != 0 ? 3 : 0);
        compare(entry.path().filename().string() + " with " + theme.theme.Name, theme, input);
      }
    }
  }
}

}  // namespace
}  // namespace quillo::convert
