/*
 * Tests applyInlineStyles, which writes the winning declarations of simple CSS rules into the
 * style attribute of each element they reach in an HTML fragment. Test text flows from CSS through
 * parseStylesheet and simpleRules, then through applyInlineStyles on a parsed fragment, and the
 * result is checked with renderFragment. The table fixes the cascade: the element's own style
 * first, then !important, then specificity, then later source order. Other tests check that a rule
 * reaches exactly what html::find matches, and that budgets on matched elements, declaration
 * reaches and output bytes refuse a theme while leaving the document unchanged.
 */
#include "css/inline_styles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/selector.h"

namespace quillo::css {
namespace {

// Parses `html`, applies the rules and writes the tree.
std::expected<std::string, base::Error> applyToText(std::string_view html,
                                                    const std::vector<CssRule>& rules) {
  // Parsing the fragment can fail; that error is passed on as it is.
  auto doc = html::newFragmentDoc(html);
  if (!doc) return std::unexpected(doc.error());
  // applyInlineStyles changes the document in place and reports failure through its result; on
  // failure the helper returns the error instead of rendering, so a case never compares
  // half-styled text.
  if (auto applied = applyInlineStyles(*doc, rules); !applied) {
    return std::unexpected(applied.error());
  }
  return html::renderFragment(*doc);
}

// Runs the real parser and simpleRules so a case is written as stylesheet text. EXPECT_TRUE
// records a parse failure without stopping the test, and its message, which reads the error, is
// evaluated only on failure. An empty rule list is then returned, so the case still runs and
// reports its own mismatch.
std::vector<CssRule> rulesOf(const std::string& css) {
  auto sheet = parseStylesheet(css);
  EXPECT_TRUE(sheet.has_value()) << sheet.error().text();
  return sheet ? simpleRules(*sheet) : std::vector<CssRule>{};
}

// One table row: name labels failures, css and html are the inputs, and want is the exact rendered
// fragment expected.
struct Case {
  const char* name;
  std::string css;
  std::string html;
  std::string want;
};

TEST(ApplyInlineStylesTest, Table) {
  // Worked trace for "descendant beats type": the quoted paragraph gets color B from blockquote p,
  // since two type names beat one, but keeps margin 1 from p, because declarations are weighed
  // property by property; the other paragraph matches only p. The expected texts also fix
  // re-serialisation: <br> becomes <br/>, a tbody is added, and "margin:0" is written "margin: 0".
  const std::vector<Case> cases = {
      {"no rules: only re-serialised", "", "<p>a<br>b &amp; c</p>", "<p>a<br/>b &amp; c</p>"},
      {"more specific selector wins", "p { color: A } .note { color: B; margin: 0 }",
       "<p class=\"note\">x</p>", "<p class=\"note\" style=\"color: B; margin: 0\">x</p>"},
      {"more specific wins though earlier", ".note { color: B } p { color: A }",
       "<p class=\"note\">x</p><p>y</p>",
       "<p class=\"note\" style=\"color: B\">x</p><p style=\"color: A\">y</p>"},
      {"descendant beats type: quotes keep their colour",
       "p { color: A; margin: 1 } blockquote p { color: B }",
       "<p>x</p><blockquote><p>y</p></blockquote>",
       "<p style=\"color: A; margin: 1\">x</p>"
       "<blockquote><p style=\"color: B; margin: 1\">y</p></blockquote>"},
      {"equal specificity: later wins", "p { color: A } p { color: B }", "<p>x</p>",
       "<p style=\"color: B\">x</p>"},
      {"important beats specificity and order",
       "p { color: A !important } p.note { color: B } p { color: C }", "<p class=\"note\">x</p>",
       "<p class=\"note\" style=\"color: A\">x</p>"},
      {"the later of two important declarations", "p { color: A !important; color: B !important }",
       "<p>x</p>", "<p style=\"color: B\">x</p>"},
      {"own style wins over important", "p { color: red !important; margin: 0 }",
       "<p style=\"color: #333\">x</p>", "<p style=\"color: #333; margin: 0\">x</p>"},
      {"striped rows", "tr { background: W } tr:nth-child(even) { background: G }",
       "<table><tr><td>1</td></tr><tr><td>2</td></tr><tr><td>3</td></tr></table>",
       "<table><tbody><tr style=\"background: W\"><td>1</td></tr>"
       "<tr style=\"background: G\"><td>2</td></tr>"
       "<tr style=\"background: W\"><td>3</td></tr></tbody></table>"},
      {"first and last child",
       "li:first-child { margin-top: 0 } li:last-child { margin-bottom: 0 }",
       "<ul><li>a</li><li>b</li><li>c</li></ul>",
       "<ul><li style=\"margin-top: 0\">a</li><li>b</li><li style=\"margin-bottom: "
       "0\">c</li></ul>"},
      {"existing declarations win", "p { color: red; margin: 0 }", "<p style=\"color: #333\">x</p>",
       "<p style=\"color: #333; margin: 0\">x</p>"},
      {"style appended after other attributes", "p { color: red }", "<p id=\"a\" class=\"b\">x</p>",
       "<p id=\"a\" class=\"b\" style=\"color: red\">x</p>"},
      {"existing style keeps its place", "p { color: red }", "<p style=\"margin:0\" id=\"a\">x</p>",
       "<p style=\"margin: 0; color: red\" id=\"a\">x</p>"},
      {"body alone reaches nothing, body p reaches paragraphs",
       "body { color: red } body p { margin: 0 }", "<p>x</p><div>y</div>",
       "<p style=\"margin: 0\">x</p><div>y</div>"},
      {"descendant selector", "blockquote p { color: gray }",
       "<p>a</p><blockquote><div><p>b</p></div></blockquote>",
       "<p>a</p><blockquote><div><p style=\"color: gray\">b</p></div></blockquote>"},
      {"media rules never applied", "@media screen { p { color: red } }", "<p>x</p>", "<p>x</p>"},
      {"important marker dropped", "p { color: red !important }", "<p>x</p>",
       "<p style=\"color: red\">x</p>"},
      {"not simple or not compilable: dropped", "p:hover, ul > li, p\\.x, 1p { color: red }",
       "<p>x</p><ul><li>y</li></ul>", "<p>x</p><ul><li>y</li></ul>"},
      {"rules in order, each over the document", "h1, h2 { color: red } h2 { margin: 0 }",
       "<h2>b</h2><h1>a</h1>",
       "<h2 style=\"color: red; margin: 0\">b</h2><h1 style=\"color: red\">a</h1>"},
      {"tag names match without regard to case", "P { color: red }", "<p>x</p>",
       "<p style=\"color: red\">x</p>"},
      {"classes match exactly", ".Note { color: red }", "<p class=\"note\">x</p>",
       "<p class=\"note\">x</p>"},
      // The cascade writes each element's style once, so a value holding a
      // semicolon is written whole.
      {"repeated rules write a value once", "p, p { background: url(data:a;b) }", "<p>x</p>",
       "<p style=\"background: url(data:a;b)\">x</p>"},
      {"properties in the order first named",
       "p { color: A; margin: 0 } p { padding: 1; color: B }", "<p>x</p>",
       "<p style=\"color: B; margin: 0; padding: 1\">x</p>"},
  };
  // Each case parses its own fresh document. An error result ends the test at that case, since
  // there is no text to compare; a wrong text only records a failure and the table goes on.
  for (const Case& c : cases) {
    auto got = applyToText(c.html, rulesOf(c.css));
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().text();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

// Queries are answered from an index or by a walk; either way a rule must
// reach exactly the elements the selector matcher finds.
TEST(ApplyInlineStylesTest, ReachesExactlyTheMatchedElements) {
  // The fragment mixes what a matcher can get wrong: the id top on both a div and a span, class
  // lists in another order or with doubled spaces, a paragraph inside svg, and nested blockquotes.
  std::string html =
      "<div id=\"top\" class=\"a b\"><p class=\"a\">1</p><section><p class=\"b a\">2</p>"
      "<span id=\"top\">3</span></section></div><p>4</p><svg><p class=\"a\">5</p></svg>"
      "<blockquote><blockquote><p class=\"a  b\">6</p></blockquote></blockquote>";
  // No element starts with a style attribute, so after a marker declaration is applied, the
  // elements holding style are exactly those the rule reached. Selectors such as em and .zz p
  // reach nothing and expect an empty set.
  for (std::string selector :
       {"p", ".a", ".b", "#top", "p.a.b", "div .a", "div p", "section #top",
        "blockquote blockquote p", "blockquote p.b", "span", "div.a.b", "#top.a", "em", ".zz p"}) {
    auto doc = html::newFragmentDoc(html);
    ASSERT_TRUE(doc.has_value());
    // The expected set is taken before applying, from the untouched document.
    std::vector<html::Node*> want = html::find(*doc, selector);
    ASSERT_TRUE(applyInlineStyles(*doc, rulesOf(selector + " { x-mark: 1 }")).has_value());
    std::vector<html::Node*> got;
    for (html::Node* n : html::find(*doc, "p, div, span, section, blockquote, svg")) {
      if (html::hasAttr(n, "style")) got.push_back(n);
    }
    // Foreign elements are not in the query above; add any the rule marked.
    for (html::Node* n : want) {
      if (std::find(got.begin(), got.end(), n) == got.end() && html::hasAttr(n, "style")) {
        got.push_back(n);
      }
    }
    // Sorting by pointer compares the two sets without regard to document order.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << selector;
  }
}

// A hostile theme: a megabyte of selectors over an article with many
// paragraphs must finish with the plain result.
TEST(ApplyInlineStylesTest, MegabyteOfSelectors) {
  // Each piece adds a plain p and a descendant selector named by the sheet's current size. The
  // sizes run 0, then 10 and up, so no piece names .n1, and only the repeated p selectors reach
  // the paragraphs. All pieces share the one final declaration block.
  std::string css;
  while (css.size() < (1u << 20)) css += "p, .n" + std::to_string(css.size()) + " p, ";
  css += "p { color: red; margin: 0 }";
  std::string html;
  // 2000 divs each hold one paragraph, and every paragraph must get the shared declarations
  // exactly once.
  for (int i = 0; i < 2000; ++i) html += "<div class=\"n1\"><p>x</p></div>";
  auto got = applyToText(html, rulesOf(css));
  ASSERT_TRUE(got.has_value());
  std::string want;
  for (int i = 0; i < 2000; ++i) {
    want += "<div class=\"n1\"><p style=\"color: red; margin: 0\">x</p></div>";
  }
  EXPECT_EQ(*got, want);
}

// One property set again and again for the same elements: the last value
// wins, and the repeated rules cost one pass over the elements.
TEST(ApplyInlineStylesTest, RepeatedPropertyKeepsTheLastValue) {
  std::string css;
  // Rule i sets color to #(100000 + i), so the last of the 100000 rules, i = 99999, gives #199999,
  // the value every paragraph expects.
  for (int i = 0; i < 100000; ++i) css += "p { color: #" + std::to_string(100000 + i) + " } ";
  std::string html, want;
  for (int i = 0; i < 2000; ++i) {
    html += "<p>x</p>";
    want += "<p style=\"color: #199999\">x</p>";
  }
  auto got = applyToText(html, rulesOf(css));
  ASSERT_TRUE(got.has_value()) << got.error().text();
  EXPECT_EQ(*got, want);
}

// Distinct selectors that all match the same many elements: past the
// matching budget the theme is refused and the article left as it was.
TEST(ApplyInlineStylesTest, RefusesSelectorsMatchingTooMuch) {
  std::string classes, css;
  // Worked budget: there are 5000 selectors .cN p, and the one div carries all 5000 classes over
  // 1000 paragraphs. Each selector therefore matches 1000 elements, 5,000,000 in all, which is
  // past the 4,194,304 (2^22) the error names.
  for (int i = 0; i < 5000; ++i) {
    classes += " c" + std::to_string(i);
    css += ".c" + std::to_string(i) + " p { color: red } ";
  }
  std::string html = "<div class=\"" + classes + "\">";
  for (int i = 0; i < 1000; ++i) html += "<p>x</p>";
  html += "</div>";
  auto doc = html::newFragmentDoc(html);
  ASSERT_TRUE(doc.has_value());
  auto got = applyInlineStyles(*doc, rulesOf(css));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().text(),
            "apply theme styles: selectors match more than 4194304 elements in all");
  // The rendered fragment must equal the input text, so the input is written in the form the
  // renderer emits and any write made before the refusal would show.
  EXPECT_EQ(*html::renderFragment(*doc), html);
}

// One selector with many declarations over many elements: weighing them
// is bounded too.
TEST(ApplyInlineStylesTest, RefusesDeclarationsReachingTooMuch) {
  // 20000 declarations over 1000 paragraphs reach elements 20,000,000 times, past 16,777,216
  // (2^24). The third argument is the byte limit checked in the next test; it is raised to 2^40 so
  // only the reach budget can refuse.
  std::string css = "p {";
  for (int i = 0; i < 20000; ++i) css += " x" + std::to_string(i) + ": 1;";
  css += "}";
  std::string html;
  for (int i = 0; i < 1000; ++i) html += "<p>x</p>";
  auto doc = html::newFragmentDoc(html);
  ASSERT_TRUE(doc.has_value());
  auto got = applyInlineStyles(*doc, rulesOf(css), size_t{1} << 40);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().text(),
            "apply theme styles: declarations reach elements more than 16777216 times in all");
  EXPECT_EQ(*html::renderFragment(*doc), html);
}

// Declarations that would multiply into an oversized article are refused
// before anything is written.
TEST(ApplyInlineStylesTest, RefusesOversizedStyles) {
  // Declarations x0 to x9 take 5 bytes each as "xN: 1" and x10 to x99 take 6, joined by 99 "; "
  // separators: 50 + 540 + 198 = 788 bytes.
  std::string css = "p {";
  for (int i = 0; i < 100; ++i) css += " x" + std::to_string(i) + ": 1;";
  css += "}";  // 100 declarations, 788 bytes as a style
  std::string html;
  for (int i = 0; i < 10; ++i) html += "<p>x</p>";
  // Ten paragraphs each get the 788-byte style, 7880 bytes in all, so a limit of 7880 is met
  // exactly and 7879 is one byte short.
  for (size_t limit : {size_t{7880}, size_t{7879}}) {
    auto doc = html::newFragmentDoc(html);
    ASSERT_TRUE(doc.has_value());
    auto got = applyInlineStyles(*doc, rulesOf(css), limit);
    // The accepted run has no expected text to check, so the loop moves on to the refused limit.
    if (limit == 7880) {
      EXPECT_TRUE(got.has_value());
      continue;
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().text(), "apply theme styles: inline styles exceed 7879 bytes");
    EXPECT_EQ(*html::renderFragment(*doc), html);
  }
}

}  // namespace
}  // namespace quillo::css
