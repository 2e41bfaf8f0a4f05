// Inputs on which the linked Markdown parser takes time growing with the
// square of their size. Each one of up to a megabyte must either render or be
// refused up front with a "markdown convert:" error; ordinary articles must
// never be refused. Only outcomes are checked here: a hang shows up as the
// test program's ctest timeout.
#include "markdown/parse_budget.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "markdown/renderer.h"

namespace quillo::markdown {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string table(int columns, int rows, std::string_view row) {
  std::string header = "|", delimiter = "|";
  for (int i = 0; i < columns; ++i) {
    header += "h|";
    delimiter += "-|";
  }
  return header + "\n" + delimiter + "\n" + repeat(row, rows);
}

TEST(ParseBudgetTest, PathologicalInputsRenderOrAreRefused) {
  struct Case {
    std::string name;
    std::string markdown;
    bool refused;
    std::string reason;  // part of the error text when refused
  };
  const Case cases[] = {
      {"image openers with empty links", repeat("![[]()", 80000), true, "\"![\""},
      {"unclosed image openers, then links", repeat("![", 20000) + repeat("[a]()", 20000), true,
       "\"![\""},
      {"images closed one after another", repeat("![a](u) ", 120000), false, ""},
      {"unterminated processing instructions", repeat("a<?", 200000), true, "\"<?\""},
      {"wide header over many short rows", table(1000, 5000, "|a|\n"), true,
       "table rows missing more than"},
      {"wide header over short rows in tables apart", repeat(table(1000, 50, "|a|\n") + "\n", 100),
       true, "table rows missing more than"},
      // Cells the text holds cost what the text costs: any number converts.
      {"narrow table with many rows", table(3, 100000, "|a|b|c|\n"), false, ""},
      // Code blocks hold no table: the parser reads nothing in them.
      {"wide header over short rows in a fenced block",
       "~~~~ md\n" + table(1000, 5000, "|a|\n") + "~~~\n````\n", false, ""},
      {"unterminated CDATA openers", repeat("<![CDATA[", 80000), false, ""},
      {"one row of pipes", repeat("|", 80000) + "\n", false, ""},
      {"unclosed comments", repeat("<!--", 200000), false, ""},
      {"link openers", repeat("[a", 300000), false, ""},
  };
  const Renderer renderer;
  for (const auto& c : cases) {
    ASSERT_LE(c.markdown.size(), size_t{1} << 20) << c.name;
    auto html = renderer.markdownToHTML(c.markdown);
    if (c.refused) {
      ASSERT_FALSE(html.has_value()) << c.name;
      EXPECT_THAT(html.error().text(),
                  StartsWith("markdown convert: document too costly to parse: "))
          << c.name;
      EXPECT_THAT(html.error().text(), HasSubstr(c.reason)) << c.name;
    } else {
      EXPECT_TRUE(html.has_value()) << c.name << ": " << html.error().text();
    }
  }
}

// An extension left off for speed is named, so that the conversion can say
// why its syntax stayed text.
TEST(ParseBudgetTest, SkippedExtensionsAreReported) {
  struct Case {
    std::string name;
    std::string markdown;
    std::vector<std::string> skipped;
  };
  const Case cases[] = {
      {"an ordinary table and address", "|a|b|\n|-|-|\n|1|2|\n\nsee www.example.com\n", {}},
      {"rows of thousands of pipes", repeat(repeat("|", 3000) + "\n", 10), {"table"}},
      {"a run of many www.", repeat("www.", 5000) + "\n", {"autolink"}},
      {"a line of many @", repeat("a@b.c", 5000) + "\n", {"autolink"}},
  };
  const Renderer renderer;
  for (const auto& c : cases) {
    std::vector<std::string> skipped;
    auto html = renderer.markdownToHTML(c.markdown, &skipped);
    ASSERT_TRUE(html.has_value()) << c.name;
    EXPECT_EQ(skipped, c.skipped) << c.name;
  }
}

// Large but ordinary documents stay well inside every budget.
TEST(ParseBudgetTest, OrdinaryDocumentsAreNeverRefused) {
  std::string manyImages;
  for (int i = 0; i < 20000; ++i) {
    manyImages += "![figure " + std::to_string(i) + "](img/" + std::to_string(i) +
                  ".png) see [note](https://example.com/" + std::to_string(i) + ") ";
  }
  std::string php = "```php\n" + repeat("<?php echo $a[1]; \n", 2000) + "```\n";
  const std::pair<std::string, std::string> documents[] = {
      {"a thousand-row table", table(10, 1000, "|1|2|3|4|5|6|7|8|9|10|\n")},
      {"twenty thousand images and links in one paragraph", manyImages},
      {"a long code block of php openers", php},
      {"tables separated by text", repeat(table(20, 100, "|a|b|\n") + "\ntext\n\n", 10)},
      {"260 ten-column tables of twenty rows",
       repeat(table(10, 20, "| 1 | 2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 |\n") + "\n", 260)},
      {"a code block of tables",
       "```\n" + repeat(table(10, 20, "|1|2|3|4|5|6|7|8|9|10|\n") + "\n", 300) + "```\n"},
  };
  for (const auto& [name, markdown] : documents) {
    EXPECT_EQ(costlyConstruct(markdown), std::nullopt) << name;
  }
  const auto articles = std::filesystem::path(QUILLO_SOURCE_DIR) / "tests/data/articles";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(articles)) {
    if (entry.path().extension() != ".md") continue;
    auto text = base::readFile(entry.path().string());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(costlyConstruct(*text), std::nullopt) << entry.path();
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace quillo::markdown
