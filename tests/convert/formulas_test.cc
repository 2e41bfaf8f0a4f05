#include "convert/formulas.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "convert/converter.h"
#include "convert/drawing_error.h"

namespace quillo::convert {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::expected<ConvertResult, base::Error> convert(const std::string& markdown, int firstLine = 1) {
  ConvertOptions options;
  options.Formulas = true;
  return NewConverter({})->Convert(ConvertInput{markdown, "default", options, firstLine});
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What the editor strips or breaks must not be in any formula.
void expectEditorSafe(const std::string& html) {
  for (const char* banned : {"<defs", "<use", "<style", " id=", " class=", "data-mml",
                             "width=\"100%\"", "data-formula", "xmlns:xmlns"}) {
    EXPECT_THAT(html, Not(HasSubstr(banned))) << banned;
  }
}

TEST(FormulasTest, EachFormulaIsOneSelfContainedSvgSizedInEx) {
  auto result = convert("文 $E = mc^2$ 文\n\n$$\n\\sum_{i=1}^n i\n$$\n\n$E = mc^2$ again\n");
  ASSERT_TRUE(result) << result.error().text();
  const std::string& html = result->HTML;
  expectEditorSafe(html);
  EXPECT_EQ(count(html, "<svg"), 3);
  EXPECT_THAT(html, HasSubstr("fill=\"currentColor\""));
  EXPECT_THAT(html, HasSubstr("stroke=\"currentColor\""));
  std::regex sized(R"(<svg style="vertical-align: -?[0-9.]+ex; width: [0-9.]+ex; height: [0-9.]+ex;)");
  EXPECT_EQ(std::distance(std::sregex_iterator(html.begin(), html.end(), sized),
                          std::sregex_iterator()),
            3);
  // The display formula replaces its paragraph with a centred box that
  // scrolls sideways; the inline one stays in its paragraph's text.
  EXPECT_THAT(html, HasSubstr("text-align: center; overflow-x: auto;"));
  EXPECT_THAT(html, HasSubstr("文 <svg"));
  // The same formula twice gives the same drawing.
  size_t first = html.find("<svg");
  size_t last = html.rfind("<svg");
  EXPECT_EQ(html.substr(first, html.find("</svg>", first) - first),
            html.substr(last, html.find("</svg>", last) - last));
}

TEST(FormulasTest, PunctuationBesideAnInlineFormulaStaysOnItsLine) {
  auto result = convert("概率为（$p$），所以 $q$ 也是。\n");
  ASSERT_TRUE(result) << result.error().text();
  std::regex kept(R"(<span style="white-space: nowrap;">（<svg[^]*?</svg>），</span>所以 <svg)");
  EXPECT_TRUE(std::regex_search(result->HTML, kept)) << result->HTML;
}

TEST(FormulasTest, NumberedEquationIsOneFixedDrawing) {
  for (const char* markdown : {"```math\na^2 + b^2 = c^2 \\tag{1}\n```\n",
                               "$$\\begin{equation}x = 1\\end{equation}$$\n"}) {
    auto result = convert(markdown);
    ASSERT_TRUE(result) << result.error().text();
    expectEditorSafe(result->HTML);
    EXPECT_EQ(count(result->HTML, "<svg"), 1) << markdown;
    EXPECT_THAT(result->HTML, HasSubstr("viewBox=\"0 ")) << markdown;
  }
}

TEST(FormulasTest, EveryBadFormulaIsListedWithItsFileLine) {
  // Front matter of three lines and the title line come before the body.
  auto result = convert("# 标题\n\n好 $$\\nosuchcommand$$\n\n$$\\frac{a}{$$\n", 4);
  ASSERT_FALSE(result);
  const auto* drawing = result.error().find<DrawingError>();
  ASSERT_NE(drawing, nullptr) << result.error().text();
  ASSERT_EQ(drawing->Problems().size(), 2u);
  EXPECT_EQ(drawing->Problems()[0].line, 6);
  EXPECT_THAT(drawing->Problems()[0].message, HasSubstr("\\nosuchcommand"));
  EXPECT_EQ(drawing->Problems()[1].line, 8);
  EXPECT_EQ(drawing->Problems()[1].source, "\\frac{a}{");
  EXPECT_THAT(result.error().text(), HasSubstr("formula at line 6: "));
  EXPECT_THAT(result.error().text(), HasSubstr("(and 1 more)"));
}

TEST(FormulasTest, DisplayFormulaIsNoNarrowerThanItsDrawingSoItScrollsInsteadOfShrinking) {
  auto result = convert("行内 $a+b$\n\n$$\nf(x) = a_0 + a_1 x + a_2 x^2 + a_3 x^3 + a_4 x^4 + a_5 x^5\n$$\n");
  ASSERT_TRUE(result) << result.error().text();
  std::smatch m;
  std::regex display(R"(overflow-x: auto; overflow-y: hidden;"><svg style="[^"]*width: ([0-9.]+ex);[^"]*min-width: ([0-9.]+ex);")");
  ASSERT_TRUE(std::regex_search(result->HTML, m, display)) << result->HTML;
  EXPECT_EQ(m[1], m[2]);
  EXPECT_EQ(count(result->HTML, "min-width"), 1) << "an inline formula may shrink to the line";
}

TEST(FormulasTest, InlineDollarsMathJaxCannotReadStayAsTyped) {
  // Template strings and prices that pass the syntax's rules but are no TeX.
  auto result = convert("用 $a & b$ 与 $\\nosuch{x}$，而 $x^2$ 是公式。\n");
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_THAT(result->HTML, HasSubstr("用 $a &amp; b$ 与 $\\nosuch{x}$，而 "));
  EXPECT_EQ(count(result->HTML, "<svg"), 1);
  ASSERT_EQ(result->Warnings.size(), 2u);
  EXPECT_EQ(result->Warnings[0],
            "formula at line 1 kept as text, $a & b$ (MathJax: Misplaced &): write \\$ for a "
            "dollar sign, or put the text in a code span");
  EXPECT_THAT(result->Warnings[1], HasSubstr("$\\nosuch{x}$ (MathJax: Undefined control sequence"));

  std::string longText(200, 'a');
  auto cut = convert("$" + longText + " & b$\n");
  ASSERT_TRUE(cut) << cut.error().text();
  ASSERT_EQ(cut->Warnings.size(), 1u);
  EXPECT_THAT(cut->Warnings[0], HasSubstr("$" + std::string(59, 'a') + "… (MathJax"));
}

}  // namespace
}  // namespace quillo::convert
