/*
 * Tests the formula stage, mostly through whole conversions with formulas turned on and partly by
 * calling `drawFormulas` directly on a hand-built fragment. The conversion tests check what each
 * drawing looks like: a self-contained `<svg>` sized in ex, free of markup the editor strips, and
 * centred with its tag when numbered. They also check how bad or unreadable formulas are reported,
 * that definitions do not carry from one article to the next, and that article text inside a
 * drawing stays text. `drawWithin` builds one display placeholder per formula, so the limit and
 * cancellation tests can pass their own `FormulaLimits` and stop token and know each formula's
 * line.
 */
#include "convert/formulas.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "convert/converter.h"
#include "convert/drawing_error.h"
#include "html/fragment.h"
#include "support/big_formula.h"

namespace quillo::convert {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;
using quillo::testing::bigArray;

std::expected<ConvertResult, base::Error> convert(const std::string& markdown, int firstLine = 1) {
  ConvertOptions options;
  options.Formulas = true;
  return NewConverter({})->Convert(ConvertInput{markdown, "default", options, firstLine});
}

// Counts overlapping matches too, since each search resumes one byte past the last match:
// `count("aaa", "aa")` is 2.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// What the editor strips or breaks must not be in any formula.
void expectEditorSafe(const std::string& html) {
  // Each banned text is checked on its own, so a failure names the one that was found.
  for (const char* banned : {"<defs", "<use", "<style", " id=", " class=", "data-mml",
                             "width=\"100%\"", "data-formula", "xmlns:xmlns"}) {
    EXPECT_THAT(html, Not(HasSubstr(banned))) << banned;
  }
}

TEST(FormulasTest, EachFormulaIsOneSelfContainedSvgSizedInEx) {
  // One inline formula, one display formula and the first inline formula again, so three drawings
  // are expected.
  auto result = convert("文 $E = mc^2$ 文\n\n$$\n\\sum_{i=1}^n i\n$$\n\n$E = mc^2$ again\n");
  ASSERT_TRUE(result) << result.error().text();
  const std::string& html = result->HTML;
  expectEditorSafe(html);
  EXPECT_EQ(count(html, "<svg"), 3);
  EXPECT_THAT(html, HasSubstr("fill=\"currentColor\""));
  EXPECT_THAT(html, HasSubstr("stroke=\"currentColor\""));
  // The style must open with vertical-align, width and height in that order, all in ex, and only
  // vertical-align may be negative.
  std::regex sized(R"(<svg style="vertical-align: -?[0-9.]+ex; width: [0-9.]+ex; height: [0-9.]+ex;)");
  EXPECT_EQ(std::distance(std::sregex_iterator(html.begin(), html.end(), sized),
                          std::sregex_iterator()),
            3);
  // The display formula replaces its paragraph with a centred box that
  // scrolls sideways; the inline one stays in its paragraph's text.
  EXPECT_THAT(html, HasSubstr("text-align: center; overflow-x: auto;"));
  // The inline drawing follows the text and its space directly, with no wrapper of its own.
  EXPECT_THAT(html, HasSubstr("文 <svg"));
  // The same formula twice gives the same drawing.
  size_t first = html.find("<svg");
  // The first and last drawings are the two copies of `E = mc^2`; each substring stops just before
  // its `</svg>`.
  size_t last = html.rfind("<svg");
  EXPECT_EQ(html.substr(first, html.find("</svg>", first) - first),
            html.substr(last, html.find("</svg>", last) - last));
}

TEST(FormulasTest, PunctuationBesideAnInlineFormulaStaysOnItsLine) {
  auto result = convert("概率为（$p$），所以 $q$ 也是。\n");
  ASSERT_TRUE(result) << result.error().text();
  // The full-width brackets and comma around `$p$` share a nowrap span with the drawing; `[^]*?`
  // matches any byte lazily, so it stops at that drawing's own `</svg>`.
  std::regex kept(R"(<span style="white-space: nowrap;">（<svg[^]*?</svg>），</span>所以 <svg)");
  EXPECT_TRUE(std::regex_search(result->HTML, kept)) << result->HTML;
}

// A numbered equation stands in the middle of the column and its tag at the
// column's right edge: a row whose outer cells share the room the equation
// leaves, the equation scrolling in its own cell when it is wider than the
// column, so that the tag stays in view.
TEST(FormulasTest, NumberedEquationIsCentredWithItsTagAtTheRightEdge) {
  // A number given by `\tag` in a math fence, and one the equation environment assigns by itself.
  for (const char* markdown : {"```math\na^2 + b^2 = c^2 \\tag{1}\n```\n",
                               "$$\\begin{equation}x = 1\\end{equation}$$\n"}) {
    auto result = convert(markdown);
    ASSERT_TRUE(result) << result.error().text();
    expectEditorSafe(result->HTML);
    // Two drawings: the equation and its tag.
    EXPECT_EQ(count(result->HTML, "<svg"), 2) << markdown;
    auto doc = html::newFragmentDoc(result->HTML);
    ASSERT_TRUE(doc.has_value());
    html::Node* row = nullptr;
    // Walks in document order and keeps the first element whose style starts with `display: flex`.
    for (html::Node* n = doc->root(); n != nullptr && row == nullptr;
         n = html::nextInSubtree(n, doc->root())) {
      if (html::getAttr(n, "style").starts_with("display: flex")) row = n;
    }
    ASSERT_NE(row, nullptr) << result->HTML;
    EXPECT_EQ(html::getAttr(row, "style"), "display: flex; align-items: center; margin: 1em 0;");
    std::vector<html::Node*> cells;
    for (html::Node* c = row->firstChild(); c != nullptr; c = c->nextSibling()) cells.push_back(c);
    ASSERT_EQ(cells.size(), 3u) << result->HTML;
    // The outer cells grow alike from nothing; only the equation's scrolls.
    EXPECT_THAT(std::string(html::getAttr(cells[0], "style")), StartsWith("flex: 1 1 0;"));
    // The left cell is empty and only balances the tag cell's width, which keeps the equation
    // centred.
    EXPECT_EQ(cells[0]->firstChild(), nullptr);
    EXPECT_THAT(std::string(html::getAttr(cells[1], "style")),
                AllOf(StartsWith("flex: 0 1 auto; min-width: 0;"), HasSubstr("overflow-x: auto")));
    EXPECT_THAT(std::string(html::getAttr(cells[2], "style")),
                AllOf(StartsWith("flex: 1 1 0;"), HasSubstr("text-align: right")));
    for (html::Node* cell : {cells[1], cells[2]}) {
      html::Node* svg = cell->firstChild();
      // The middle and right cells each hold one svg element and nothing after it.
      ASSERT_TRUE(svg != nullptr && svg->data == "svg" && svg->nextSibling() == nullptr);
      EXPECT_THAT(std::string(html::getAttr(svg, "viewBox")), StartsWith("0 "));
      // Its own size, which WeChat's max-width rule cannot take from it.
      const std::string style(html::getAttr(svg, "style"));
      std::smatch width;
      // The width must follow the start of the style or a space, so the `width:` inside
      // `min-width:` is never captured; group 2 is the value.
      ASSERT_TRUE(std::regex_search(style, width, std::regex("(^| )width: ([0-9.]+ex);"))) << style;
      EXPECT_THAT(style, HasSubstr("min-width: " + width[2].str() + ";"));
    }
    // Only the equation is labelled for screen readers; the tag is hidden from them.
    EXPECT_EQ(html::getAttr(cells[1]->firstChild(), "aria-label").empty(), false);
    EXPECT_EQ(html::getAttr(cells[2]->firstChild(), "aria-hidden"), "true");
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
  // The error text names only the first problem and counts the rest.
  EXPECT_THAT(result.error().text(), HasSubstr("formula at line 6: "));
  EXPECT_THAT(result.error().text(), HasSubstr("(and 1 more)"));
}

TEST(FormulasTest, DisplayFormulaIsNoNarrowerThanItsDrawingSoItScrollsInsteadOfShrinking) {
  auto result = convert("行内 $a+b$\n\n$$\nf(x) = a_0 + a_1 x + a_2 x^2 + a_3 x^3 + a_4 x^4 + a_5 x^5\n$$\n");
  ASSERT_TRUE(result) << result.error().text();
  std::smatch m;
  // Captures the display drawing's width and min-width, which must be equal.
  std::regex display(R"(overflow-x: auto; overflow-y: hidden;"><svg style="[^"]*width: ([0-9.]+ex);[^"]*min-width: ([0-9.]+ex);")");
  ASSERT_TRUE(std::regex_search(result->HTML, m, display)) << result->HTML;
  EXPECT_EQ(m[1], m[2]);
  // Only the display formula gets a min-width.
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

  // A 200-byte source is cut in the warning to `$`, 59 letters and an ellipsis.
  std::string longText(200, 'a');
  auto cut = convert("$" + longText + " & b$\n");
  ASSERT_TRUE(cut) << cut.error().text();
  ASSERT_EQ(cut->Warnings.size(), 1u);
  EXPECT_THAT(cut->Warnings[0], HasSubstr("$" + std::string(59, 'a') + "… (MathJax"));
}

// The article's answer for a formula: its drawing (the last <svg> of the
// HTML), or the error text.
std::string outcome(const std::expected<ConvertResult, base::Error>& result) {
  // On success, the text from the last `<svg` up to, but not including, its `</svg>`.
  if (!result) return "error: " + result.error().text();
  size_t at = result->HTML.rfind("<svg");
  return result->HTML.substr(at, result->HTML.find("</svg>", at) - at);
}

TEST(FormulasTest, NothingAnArticleDefinesReachesTheNext) {
  struct Case {
    const char* defines;
    const char* probe;
  };
  // Each probe draws differently once `defines` has run in the same article; a second equation
  // numbers as (2), and `\eqref` finds the label.
  const Case cases[] = {
      {R"(\renewcommand{\frac}[2]{LEAKED})", R"(\frac{a}{b})"},
      {R"(\newcommand{\leaked}{x})", R"(\leaked)"},
      {R"(\def\leaked{x})", R"(\leaked)"},
      {R"(\let\frac\sqrt)", R"(\frac{a}{b})"},
      {R"(\newenvironment{leaked}{[}{]})", R"(\begin{leaked}x\end{leaked})"},
      {R"(\DeclareMathOperator{\leaked}{leaked})", R"(\leaked x)"},
      {R"(\definecolor{leaked}{rgb}{1,0,0})", R"(\color{leaked}x)"},
      {R"(\begin{equation}x\end{equation})", R"(\begin{equation}y\end{equation})"},
      {R"(\begin{equation}x\label{leaked}\end{equation})", R"(\eqref{leaked})"},
  };
  for (const Case& c : cases) {
    const std::string probe = "$$" + std::string(c.probe) + "$$\n";
    // The order matters: fresh, then with the definitions, then fresh again. The last step shows
    // that the middle conversion left nothing behind.
    const std::string fresh = outcome(convert(probe));
    // Within the article the definition holds, so the probe can tell.
    EXPECT_NE(outcome(convert("$$" + std::string(c.defines) + "$$\n\n" + probe)), fresh)
        << c.defines;
    EXPECT_EQ(outcome(convert(probe)), fresh) << c.defines;
  }
}

// Every element and attribute name in `html`: what a browser would act on.
std::vector<std::string> markupNames(const std::string& html) {
  std::vector<std::string> names;
  // The walk starts after the root, so only elements inside the fragment are collected, each with
  // its attribute names.
  auto doc = html::newFragmentDoc(html);
  EXPECT_TRUE(doc);
  html::Node* root = html::fragmentRoot(*doc);
  for (html::Node* n = html::nextInSubtree(root, root); n != nullptr;
       n = html::nextInSubtree(n, root)) {
    if (!n->isElement()) continue;
    names.push_back(n->data);
    for (const html::Attribute& a : n->attrs) names.push_back(a.key);
  }
  return names;
}

TEST(FormulasTest, ArticleTextInADrawingNeverBecomesMarkup) {
  // Each formula tries to close a quote or tag from inside a tooltip, style or link argument.
  const char* formulas[] = {
      R"(\texttip{a}{"><script>alert(1)</script>})",
      R"(\texttip{a}{</title><image href="http://127.0.0.1:9/tip.png"/>})",
      R"(\style{color: red" onload="alert(1)}{x})",
      R"(\href{https://example.com/" onmouseover="alert(1)}{a})",
  };
  for (const char* tex : formulas) {
    auto result = convert("$$" + std::string(tex) + "$$\n");
    ASSERT_TRUE(result) << tex << ": " << result.error().text();
    for (const std::string& name : markupNames(result->HTML)) {
      EXPECT_NE(name, "script") << tex;
      EXPECT_NE(name, "image") << tex;
      EXPECT_FALSE(name.starts_with("on")) << name << " in " << tex;
    }
  }
  // A tooltip of text is kept, as text.
  auto tip = convert(std::string(R"($$\texttip{a}{x < y "z"}$$)") + "\n");
  ASSERT_TRUE(tip) << tip.error().text();
  // Inside `<title>`, `<` is written as `&lt;` and `"` as `&#34;`.
  EXPECT_THAT(tip->HTML, HasSubstr("<title>x &lt; y &#34;z&#34;</title>"));
}

TEST(FormulasTest, WhatNeedsScriptToActIsRefusedByName) {
  struct Case {
    const char* tex;
    const char* message;
  };
  // Each refusal must carry this exact message as the first problem.
  const Case cases[] = {
      {R"(\mathtip{a}{b})",
       R"(\mathtip is not supported: a drawing's tooltip can only be text (\texttip))"},
      {R"(\toggle{a}{b}\endtoggle)",
       R"(\toggle is not supported: a drawing cannot change when clicked)"},
  };
  for (const Case& c : cases) {
    auto result = convert("$$" + std::string(c.tex) + "$$\n");
    ASSERT_FALSE(result) << c.tex;
    const auto* drawing = result.error().find<DrawingError>();
    ASSERT_NE(drawing, nullptr) << result.error().text();
    EXPECT_EQ(drawing->Problems().at(0).message, c.message);
  }
  // A tooltip of math made of text only is the same as \texttip.
  auto text = convert(std::string(R"($\mathtip{a}{\text{b}}$)") + "\n");
  ASSERT_TRUE(text) << text.error().text();
  EXPECT_THAT(text->HTML, HasSubstr("<title>b</title>"));
}

// The formula stage alone on an article of display formulas, one a line
// from line 1, within `limits`: the HTML, or the stage's error.
std::expected<std::string, base::Error> drawWithin(const std::vector<std::string>& formulas,
                                                   const FormulaLimits& limits) {
  auto doc = html::newFragmentDoc("");
  if (!doc) return std::unexpected(doc.error());
  for (size_t i = 0; i < formulas.size(); ++i) {
    html::Node* placeholder = html::newElement(*doc, "span");
    html::setAttr(placeholder, "data-formula", "display");
    html::setAttr(placeholder, "data-formula-line", std::to_string(i + 1));
    html::appendChild(placeholder, html::textNode(*doc, formulas[i]));
    html::Node* paragraph = html::newElement(*doc, "p");
    html::appendChild(paragraph, placeholder);
    html::appendChild(html::fragmentRoot(*doc), paragraph);
  }
  Drawings drawn;
  std::vector<std::string> warnings;
  // Both the drawings and the warnings are dropped; only the stage's error or the rendered
  // fragment comes back.
  if (auto done = drawFormulas(*doc, drawn, warnings, limits); !done) return std::unexpected(done.error());
  return html::renderFragment(*doc);
}

TEST(FormulasTest, AFormulaPastALimitIsRefusedByLineAndTheEngineGoesOn) {
  struct Case {
    const char* name;
    FormulaLimits limits;
    std::string formula;
    std::string message;
  };
  // Each set keeps the defaults apart from what is changed below. The two time cases raise the
  // byte limit to 1 MiB, so the big array is refused for time and not for length.
  FormulaLimits shortTex, smallSvg, quickFormula, quickArticle;
  shortTex.maxTexBytes = 10;
  smallSvg.maxSvgBytes = 2000;
  quickFormula.maxTexBytes = quickArticle.maxTexBytes = size_t{1} << 20;
  quickFormula.formulaTime = 100ms;
  // The per-formula time is ten minutes, so only the article limit can trip.
  quickArticle.formulaTime = 10min;
  quickArticle.articleTime = 100ms;
  const Case cases[] = {
      {"tex", shortTex, R"(\frac{a}{b} + c)", "the formula is longer than 10 bytes"},
      {"svg", smallSvg, R"(\sum_{k=1}^{n} k^2 = \int_0^1 f(x)\,dx)",
       "the formula's drawing is larger than 2000 bytes"},
      {"formula time", quickFormula, bigArray(100), "drawing the formula took longer than 100 ms"},
      {"article time", quickArticle, bigArray(100),
       "drawing the article's formulas took longer than 100 ms"},
  };
  const std::string plain = R"(x + \frac{1}{2})";
  // The baseline drawing under default limits, compared after each refusal.
  auto before = drawWithin({plain}, {});
  ASSERT_TRUE(before) << before.error().text();
  for (const Case& c : cases) {
    auto drawn = drawWithin({"x", c.formula, "y"}, c.limits);
    ASSERT_FALSE(drawn) << c.name;
    const auto* drawing = drawn.error().find<DrawingError>();
    ASSERT_NE(drawing, nullptr) << c.name << ": " << drawn.error().text();
    ASSERT_EQ(drawing->Problems().size(), 1u) << c.name;
    EXPECT_EQ(drawing->Problems()[0].line, 2) << c.name;
    EXPECT_EQ(drawing->Problems()[0].message, c.message) << c.name;
    // A stopped formula leaves nothing behind: the next article is drawn as
    // before.
    auto after = drawWithin({plain}, {});
    ASSERT_TRUE(after) << c.name << ": " << after.error().text();
    EXPECT_EQ(*after, *before) << c.name;
  }
}

TEST(FormulasTest, AFormulaPastALimitIsRefusedEvenInline) {
  FormulaLimits limits;
  limits.maxTexBytes = 3;
  auto doc = html::newFragmentDoc(
      R"(<p>a <span data-formula="inline" data-formula-line="4">x + y</span></p>)");
  ASSERT_TRUE(doc);
  Drawings drawn;
  std::vector<std::string> warnings;
  auto done = drawFormulas(*doc, drawn, warnings, limits);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(), "formula at line 4: the formula is longer than 3 bytes");
  EXPECT_NE(done.error().find<DrawingError>(), nullptr);
}

TEST(FormulasTest, GivingUpStopsTheFormulaBeingDrawn) {
  std::stop_source stop;
  FormulaLimits limits;
  limits.maxTexBytes = size_t{1} << 20;
  // Both time limits are ten minutes, so only the stop request can end the drawing.
  limits.formulaTime = limits.articleTime = 10min;
  limits.stop = stop.get_token();
  // Drawn to its end, this formula would take a minute and fill the heap.
  std::jthread giveUp([&] {
    std::this_thread::sleep_for(200ms);
    stop.request_stop();
  });
  auto drawn = drawWithin({bigArray(300)}, limits);
  ASSERT_FALSE(drawn);
  // Cancellation is a plain error, not a `DrawingError` with per-formula problems.
  EXPECT_EQ(drawn.error().text(), "drawing formulas was cancelled");
  EXPECT_EQ(drawn.error().find<DrawingError>(), nullptr);
  // After a cancelled drawing, the next one still succeeds.
  EXPECT_TRUE(drawWithin({"x"}, {}));
}

TEST(FormulasTest, AConversionGivenUpDrawsNoFormula) {
  std::stop_source stop;
  // The stop is requested before `Convert` is called, so even the trivial `$$x$$` is not drawn.
  stop.request_stop();
  ConvertOptions options;
  options.Formulas = true;
  ConvertInput input{"$$x$$\n", "default", options};
  input.Stop = stop.get_token();
  auto result = NewConverter({})->Convert(input);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "drawing formulas was cancelled");
}

}  // namespace
}  // namespace quillo::convert
