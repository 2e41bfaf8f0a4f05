#include "markdown/math_syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/renderer.h"

namespace quillo::markdown {
namespace {

std::string render(const std::string& markdown, bool formulas = true) {
  Renderer renderer;
  auto html = renderer.markdownToHTML(markdown, nullptr, ArticleFeatures{formulas, false});
  EXPECT_TRUE(html.has_value());
  return html.value_or("");
}

std::string inlineFormula(const std::string& tex, int line = 1) {
  return "<span data-formula=\"inline\" data-formula-line=\"" + std::to_string(line) + "\">" +
         tex + "</span>";
}

TEST(MathSyntaxTest, WhatIsAFormulaAndWhatStaysText) {
  struct Case {
    const char* markdown;
    std::string expected;
  } cases[] = {
      {"质能 $E = mc^2$ 著名", "<p>质能 " + inlineFormula("E = mc^2") + " 著名</p>\n"},
      // Currency: the second sign follows a blank, so nothing closes.
      {"costs $5 and $10 today", "<p>costs $5 and $10 today</p>\n"},
      // A closing sign followed by a digit does not close.
      {"from $a$1 to $b$", "<p>from " + inlineFormula("a$1 to $b") + "</p>\n"},
      {"$ a$ stays", "<p>$ a$ stays</p>\n"},
      // Shell and template variables: a sign before a word, `{` or `(`
      // does not close, and a sign glued to a word does not open.
      {"key=${key}&etag=${etag}&v=${x:v}", "<p>key=${key}&amp;etag=${etag}&amp;v=${x:v}</p>\n"},
      {"PATH=$HOME/bin:$PATH", "<p>PATH=$HOME/bin:$PATH</p>\n"},
      {"cd $(pwd)/x && ls $(dirname $0)", "<p>cd $(pwd)/x &amp;&amp; ls $(dirname $0)</p>\n"},
      {"USD$30 or a$b$", "<p>USD$30 or a$b$</p>\n"},
      // A formula's neighbours: CJK text, punctuation, blanks.
      {"设$x$为整数，$n$-th，($y$)",
       "<p>设" + inlineFormula("x") + "为整数，" + inlineFormula("n") + "-th，(" +
           inlineFormula("y") + ")</p>\n"},
      {"escaped \\$x$ sign", "<p>escaped $x$ sign</p>\n"},
      {"code `$x$` and $y$", "<p>code <code>$x$</code> and " + inlineFormula("y") + "</p>\n"},
      // A code span later in the paragraph ends the search for a closer.
      {"$5 and `$x$`", "<p>$5 and <code>$x$</code></p>\n"},
      {"<span title=\"$a$\">$b$</span>",
       "<p><span title=\"$a$\">" + inlineFormula("b") + "</span></p>\n"},
      // Emphasis markers inside a formula stay TeX.
      {"$a*b*c$ and $x_1 + y_1$",
       "<p>" + inlineFormula("a*b*c") + " and " + inlineFormula("x_1 + y_1") + "</p>\n"},
      {"$a \\$ b$", "<p>" + inlineFormula("a \\$ b") + "</p>\n"},
      {"$$\n\\int x\n$$",
       "<p><span data-formula=\"display\" data-formula-line=\"1\">\n\\int x\n</span></p>\n"},
      {"```math\nx^2\n```\n",
       "<section data-formula=\"display\" data-formula-line=\"1\">x^2\n</section>\n"},
      {"    $indented code$\n", "<pre><code>$indented code$<br></code></pre>\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render(c.markdown), c.expected) << c.markdown;
  }
}

// A table cell takes only the inline nodes it knows; a formula must be one
// of them, or it goes without a word.
TEST(MathSyntaxTest, FormulasInTableCellsStay) {
  const std::string html = render("| $a$ | b |\n|---|---|\n| ~~$x$~~ $$c$$ | `d` |\n");
  for (const std::string& kept :
       {"<th>" + inlineFormula("a") + "</th>", "<del>" + inlineFormula("x", 3) + "</del>",
        std::string("<span data-formula=\"display\" data-formula-line=\"3\">c</span></td>"),
        std::string("<td><code>d</code></td>")}) {
    EXPECT_NE(html.find(kept), std::string::npos) << kept << "\n" << html;
  }
}

TEST(MathSyntaxTest, SwitchedOffEverythingStaysAsWritten) {
  EXPECT_EQ(render("$x$ and $$y$$", false), "<p>$x$ and $$y$$</p>\n");
  EXPECT_NE(render("```math\nx\n```\n", false).find("data-lang=\"math\""), std::string::npos);
}

TEST(MathSyntaxTest, FormulaLinesCountFromTheParagraph) {
  std::string html = render("intro\n\nfirst line\nsecond $x$\nthird $y$\n");
  EXPECT_NE(html.find(inlineFormula("x", 4)), std::string::npos) << html;
  EXPECT_NE(html.find(inlineFormula("y", 5)), std::string::npos) << html;
}

// The lines just above a table's header row are a paragraph of their own,
// which the parser gives no position.
TEST(MathSyntaxTest, FormulaLinesAboveATable) {
  struct Case {
    const char* markdown;
    std::vector<std::string> formulas;
  } cases[] = {
      {"intro\n\nfirst $x$\nsecond $y$\n| a | b |\n|---|---|\n",
       {inlineFormula("x", 3), inlineFormula("y", 4)}},
      {"intro\n\n> first $x$\n> | a |\n> |---|\n", {inlineFormula("x", 3)}},
      {"- item\n\n  first $x$\n  | a |\n  |---|\n  | $b$ |\n",
       {inlineFormula("x", 3), inlineFormula("b", 6)}},
  };
  for (const Case& c : cases) {
    const std::string html = render(c.markdown);
    for (const std::string& formula : c.formulas) {
      EXPECT_NE(html.find(formula), std::string::npos) << formula << "\n" << html;
    }
  }
}

TEST(MathSyntaxTest, UnclosedSignsCostOneScan) {
  // Tens of thousands of opening signs without a closer: must stay linear.
  std::string markdown;
  for (int i = 0; i < 50000; ++i) markdown += "$a ";
  std::string html = render(markdown);
  EXPECT_EQ(html.find("data-formula"), std::string::npos);
}

}  // namespace
}  // namespace quillo::markdown
