// markdownToFragment against its reference, parsing what markdownToHTML
// writes: the two trees must serialise to the same bytes and match node for
// node, with the same errors and skipped extensions, over the articles, the
// example, the case files and the CommonMark examples.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "base/file.h"
#include "markdown/containers.h"
#include "markdown/renderer.h"
#include "markdown/source_preparation.h"
#include "markdown/tree_difference.h"
#include "markdown/tree_writer.h"
#include "support/case_file.h"

namespace quillo::markdown {
namespace {

// `name` labels every failure message for this input.
struct Input {
  std::string name;
  std::string markdown;
};

// Compares the two ways for one input; returns whether the direct way had
// to parse HTML.
bool expectSameTree(const Renderer& renderer, const Input& input) {
  // The reference tree is what markdownToHTML writes, parsed back. An HTML error is carried into
  // `expected` unchanged, so the two ways' errors can be compared.
  std::vector<std::string> expectedSkips, skips;
  auto html = renderer.markdownToHTML(input.markdown, &expectedSkips);
  auto expected = html ? html::newFragmentDoc(*html)
                       : std::expected<html::FragmentDoc, base::Error>(std::unexpect, html.error());
  bool parsedHtml = false;
  auto tree = renderer.markdownToFragment(input.markdown, &skips, &parsedHtml);
  // Skipped extensions are compared even when either way fails.
  EXPECT_EQ(skips, expectedSkips) << input.name;
  EXPECT_EQ(tree.has_value(), expected.has_value()) << input.name;
  // When only one way fails, the check above has already recorded it; when both fail, their error
  // texts must match. The trees are not compared in either case.
  if (!tree || !expected) {
    if (!tree && !expected) {
      EXPECT_EQ(tree.error().text(), expected.error().text()) << input.name;
    }
    return parsedHtml;
  }
  // Bytes are compared first, then node by node, where an empty difference string means the trees
  // agree.
  auto written = html::renderFragment(*tree);
  auto expectedText = html::renderFragment(*expected);
  EXPECT_EQ(written.has_value(), expectedText.has_value()) << input.name;
  if (written && expectedText) {
    EXPECT_EQ(*written, *expectedText) << input.name;
  }
  EXPECT_EQ(testing::treeDifference(tree->root(), expected->root()), "") << input.name;
  return parsedHtml;
}

std::string readSource(const std::filesystem::path& path) {
  // A failed read is recorded and the input then runs as empty Markdown instead of stopping the
  // test.
  auto text = base::readFile(path.string());
  EXPECT_TRUE(text.has_value()) << path;
  return text.value_or("");
}

// The Markdown files of the repository, each also as the conversion hands
// it to the renderer (heading lines stripped, container blocks expanded).
std::vector<Input> articles() {
  const std::filesystem::path root = QUILLO_SOURCE_DIR;
  std::vector<Input> inputs;
  // A missing directory makes directory_iterator throw. The order of entries is unspecified, so
  // the printed list may differ between runs.
  for (const char* dir : {"tests/data/articles", "examples", "tests/cases/markdown"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / dir)) {
      if (entry.path().extension() != ".md") continue;
      std::string text = readSource(entry.path());
      std::string name = std::string(dir) + "/" + entry.path().filename().string();
      inputs.push_back({name, text});
      // The prepared form strips the heading with stripH1 first, then expands containers with
      // default colours.
      inputs.push_back(
          {name + " (prepared)", preprocessContainers(ContainerColors{}, stripH1(text))});
    }
  }
  return inputs;
}

TEST(FragmentTreeTest, CorpusArticlesGiveTheParsedTree) {
  const Renderer renderer;
  int parsed = 0;
  const std::vector<Input> inputs = articles();
  // Each Markdown file gives two inputs, so this asks for at least five files.
  ASSERT_GE(inputs.size(), 10u);
  for (const Input& input : inputs) {
    bool viaHtml = expectSameTree(renderer, input);
    // The bool adds 1 for each input that went through HTML parsing.
    parsed += viaHtml;
    std::cout << (viaHtml ? "[parsed HTML] " : "[direct]      ") << input.name << "\n";
  }
  std::cout << parsed << " of " << inputs.size() << " corpus inputs parsed HTML\n";
}

TEST(FragmentTreeTest, CaseFileExamplesGiveTheParsedTree) {
  const Renderer renderer;
  const std::filesystem::path root = QUILLO_SOURCE_DIR;
  int count = 0;
  for (const char* file :
       {"tests/cases/markdown/rendering.md", "tests/cases/markdown/containers.md"}) {
    for (const auto& ex : testing::parseExamples(readSource(root / file))) {
      ++count;
      // The name carries the file and the example's 1-based number within that file.
      expectSameTree(renderer,
                     {std::string(file) + " example " + std::to_string(ex.number), ex.input});
    }
  }
  // Counts examples over both case files together.
  EXPECT_GT(count, 20);
}

TEST(FragmentTreeTest, CommonMarkExamplesGiveTheParsedTree) {
  // With no fetched file the test is skipped, not passed.
  auto exampleFile =
      base::readFile(std::string(QUILLO_SOURCE_DIR) + "/.cache/commonmark-spec/0.29.0/spec.txt");
  if (!exampleFile) {
    GTEST_SKIP() << "CommonMark examples not fetched (" << exampleFile.error().text() << ")";
  }
  const std::vector<testing::Example> examples = testing::parseExamples(*exampleFile);
  ASSERT_GT(examples.size(), 600u);
  // Every example runs through both renderers, but only the article renderer's path is counted.
  const Renderer article;
  const Renderer plain({.writer = {.hardWraps = false}, .cjkSpacing = false});
  int direct = 0;
  for (const auto& ex : examples) {
    Input input{"CommonMark example " + std::to_string(ex.number), ex.input};
    // Adds 1 when the article renderer built the tree without parsing HTML.
    direct += !expectSameTree(article, input);
    expectSameTree(plain, input);
  }
  std::cout << direct << " of " << examples.size() << " examples built without parsing HTML\n";
  // Most examples hold no raw HTML and are built without the parser.
  EXPECT_GT(direct, 450);
}

// Inputs where the parser's reading of the text is easy to get wrong, each
// with the way the tree must be built.
TEST(FragmentTreeTest, ParserRulesAreFollowed) {
  const Renderer renderer;
  // A quote nested ten levels deeper than kMaxDirectDepth, which must push the build onto the HTML
  // path.
  const std::string deepQuote(kMaxDirectDepth + 10, '>');
  const struct {
    const char* name;
    std::string markdown;
    bool viaHtml;
  } cases[] = {
      {"empty", "", false},
      {"entities and quotes", "a &amp; b &lt; \"c\" 'd' &copy; &#x27;\n", false},
      {"carriage returns", "line one\r\nline two\rthree\r\n\r\n    code\r\n    more\r\n", false},
      {"carriage return before a line feed of the next text", "a\\\r\nb\n", false},
      {"controls and noncharacters",
       "a\x01"
       "b \xef\xb7\x90 \xef\xbf\xbe \xf0\x9f\x98\x80 \xc2\x85\n",
       false},
      {"code span controls",
       "`a\x02"
       "b\xc2\x90`\n",
       false},
      {"link destinations",
       "[a](b?c=1&d='2'%20\"x\" \"t&'\") [e](<f g>) ![x *y* `z` <i>](u?a=1&b='2' \"q\")\n", false},
      {"fenced code", "```\n\n  a <b> & \"c\"\n\tx\n```\n\n```python\nx = '<&>'\n```\n", false},
      {"fenced code with leading blank lines", "```js\n\n\nlet a = 1;\n```\n", false},
      {"unknown language", "```nosuchlanguage\n<\n```\n", false},
      {"lists, tasks, tables, notes",
       "- [ ] a\n- [x] b\n\n3. c\n\n   d\n\n| a | b |\n|:-|-:|\n| `|` | **x** |\n\n"
       "Note[^1].\n\n[^1]: Text.\n",
       false},
      {"alerts", "> [!TIP]\n> Body *text*.\n\n> [!warning]\n\n> [!NOPE]\n> x\n", false},
      {"autolinks", "www.example.com/a?b&c <http://x.y/'z'> mail@example.com 中文www.x.com中文\n",
       false},
      {"comments", "<!-- a -- b -->\n\nx <!---->\n\n<!-- c --->  \n\ny<!-- d\r\ne -->\n", false},
      {"comments the parser ends early", "<!-- a --!> b -->\n", true},
      {"comment with text after it", "<!-- a --> b\n", true},
      {"balanced HTML block",
       "<div align=\"center\">\n<img src=\"a&amp;b\" />\n<a id=\"x\"></a> & <br/>\n</div>\n",
       false},
      {"container block",
       preprocessContainers(ContainerColors{}, ":::callout tip\nBody & \"x\"\n:::\n"), false},
      {"HTML block closed by a later one", "<details>\n<summary>s</summary>\n\n*a*\n\n</details>\n",
       false},
      {"inline raw HTML", "a <b>c</b> <a id=\"x\"></a> d\n", false},
      {"container block split by a blank line",
       preprocessContainers(ContainerColors{}, ":::quote\na\n\nb\n:::\n"), false},
      {"misnested inline HTML", "<strong>*a</strong>*\n", true},
      {"inline HTML left open", "<a id=\"x\">\n\nnext\n", true},
      {"self-closed anchor", "<a name=\"x\" />\n\ntext\n", true},
      {"unknown markup", "<div>\n<u>c</u>\n</div>\n", true},
      {"attribute quoting of every kind",
       "<p align=center>\n<img src=a.png alt='x \"y\"' width=\"10\" HEIGHT=5 /><br/><br>\n</p>\n",
       false},
      {"README markup",
       "<a name=\"top\"></a>\n<div align=\"center\">\n<picture>\n<source srcset=\"d.png\" "
       "media=\"(prefers-color-scheme: dark)\">\n<img src=\"l.png\">\n</picture>\n</div>\n\n"
       "Press <kbd>Ctrl</kbd>+<kbd>C</kbd>, x<sup>2</sup> "
       "H<sub>2</sub>O&nbsp;&copy;&#20013;&#x4e2d;"
       "\n\n<details open>\n<summary>More</summary>\n\nbody\n\n</details>\n",
       false},
      {"unquoted value ending in a slash", "<img src=a/>\n", true},
      {"references the parser decides", "<p title=\"&amp\">&#128;&notin;</p>\n", true},
      {"repeated attribute", "<img src=a src=b>\n", true},
      {"link inside a link", "[a <http://x.y> b](http://z)\n", true},
      {"nesting past the direct depth", deepQuote + " a\n", true},
  };
  for (const auto& c : cases) {
    // Each case must both give the same tree as the reference and take the path named in
    // `viaHtml`.
    bool viaHtml = expectSameTree(renderer, {c.name, c.markdown});
    EXPECT_EQ(viaHtml, c.viaHtml) << c.name;
  }
}

// Errors and skipped extensions come out as markdownToHTML gives them.
TEST(FragmentTreeTest, ErrorsAndSkippedExtensionsMatch) {
  const Renderer renderer;
  // Two lines of 5000 pipes, doubled three times: 16 lines and 80,016 bytes.
  std::string wideTable = std::string(5000, '|') + "\n" + std::string(5000, '|') + "\n";
  for (int i = 0; i < 3; ++i) wideTable += wideTable;
  // Each input must come out with the same error or the same skipped extensions from both ways.
  // The bracket input holds 65,001 bytes.
  const Input inputs[] = {
      {"undefined note", "a[^missing]\n"},
      {"costly brackets", std::string(20000, '[') + std::string(20000, ']') +
                              std::string(5000, '!') + "[" + std::string(20000, ']')},
      {"wide table rows", wideTable},
  };
  for (const Input& input : inputs) expectSameTree(renderer, input);
  // The skip list and path flag are left out here; the error itself must carry
  // ErrUndefinedFootnote.
  auto undefined = renderer.markdownToFragment("a[^missing]\n");
  ASSERT_FALSE(undefined.has_value());
  EXPECT_TRUE(undefined.error().is(ErrUndefinedFootnote));
}

}  // namespace
}  // namespace quillo::markdown
