// When a tree survives being written out and parsed again: the rule that
// lets the stages of a conversion share one tree.
#include "reparse.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quillo::html {
namespace {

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
      // The parser library resets its mode by name alone: a foreign select or
      // table part can make a second parse drop what follows.
      {"<svg><select><option>x</option></select></svg><p>after</p>", true},
      {"<math><tr>x</tr></math>", true},
  };
  for (const auto& [html, want] : cases) {
    auto doc = newFragmentDoc(html);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(mayReparseDifferently(fragmentRoot(*doc)), want) << html;
  }
  // An HTML element placed inside SVG by an edit, as the footnote stage does
  // with a link in SVG, would be moved out by the parser.
  auto doc = newFragmentDoc("<svg><a href=\"x\">t</a></svg>");
  ASSERT_TRUE(doc.has_value());
  EXPECT_FALSE(mayReparseDifferently(fragmentRoot(*doc)));
  Node* svg = fragmentRoot(*doc)->firstChild();
  appendChild(svg, newElement(*doc, "sup"));
  EXPECT_TRUE(mayReparseDifferently(fragmentRoot(*doc)));
}

TEST(MayReparseDifferentlyTest, HtmlMglyphInAMathTokenReadsBackAsMathML) {
  auto doc = newFragmentDoc("<math><mi>x</mi></math>");
  ASSERT_TRUE(doc.has_value());
  EXPECT_FALSE(mayReparseDifferently(fragmentRoot(*doc)));
  Node* mi = fragmentRoot(*doc)->firstChild()->firstChild();
  appendChild(mi, newElement(*doc, "b"));
  EXPECT_FALSE(mayReparseDifferently(fragmentRoot(*doc)));
  appendChild(mi, newElement(*doc, "mglyph"));
  EXPECT_TRUE(mayReparseDifferently(fragmentRoot(*doc)));
}

// readsBack on a parsed tree after an edit that puts `value` into an
// attribute, a text or a comment; checked against an actual re-parse.
TEST(ReadsBackTest, AgreesWithAnActualReparse) {
  struct Case {
    std::string name;
    std::string html;
    std::string attribute;  // set on the first element when not empty
    std::string text;       // appended to the first element when not empty
    std::string comment;    // appended to the first element when not empty
    bool want;
  };
  const std::string nul("a\0b", 3);
  const std::vector<Case> cases = {
      {"plain paragraph", "<p>a</p>", "", "", "", true},
      {"styled paragraph", "<p>a</p>", "color: red", "", "", true},
      {"comment without escapes", "<p>a</p>", "", "", " <b>x</b> ", true},
      {"NUL in an attribute", "<p>a</p>", nul, "", "", false},
      {"invalid UTF-8 in a text", "<p>a</p>", "", "\xff", "", false},
      {"carriage return in a comment", "<p>a</p>", "", "", "a\rb", false},
      {"style in a MathML token", "<math><mi><style>a&amp;b</style></mi></math>", "", "", "",
       false},
      {"ampersand in a comment", "<p>a</p>", "", "", "a & b", false},
      {"comment opening with >", "<p>a</p>", "", "", ">x", false},
      {"plaintext", "<p>a</p><plaintext>x", "", "", "", false},
      {"form with content", "<form><p>a</p>\n", "", "", "", false},
      {"empty form", "<form></form><p>a</p>", "", "", "", true},
  };
  for (const Case& c : cases) {
    auto doc = newFragmentDoc(c.html);
    ASSERT_TRUE(doc.has_value()) << c.name;
    Node* first = fragmentRoot(*doc)->firstChild();
    if (!c.attribute.empty()) setAttr(first, "style", c.attribute);
    if (!c.text.empty()) appendChild(first, textNode(*doc, c.text));
    if (!c.comment.empty()) appendChild(first, newComment(*doc, c.comment));
    auto text = renderFragment(*doc);
    ASSERT_TRUE(text.has_value()) << c.name;
    EXPECT_EQ(readsBack(fragmentRoot(*doc), *text), c.want) << c.name;
    // Where it says yes, the parse of the text writes the same text.
    if (c.want) {
      auto again = newFragmentDoc(*text);
      ASSERT_TRUE(again.has_value()) << c.name;
      EXPECT_EQ(renderFragment(*again), *text) << c.name;
    }
  }
}

TEST(ReadsBackTest, TextThatTheParserRefusesDoesNot) {
  std::string tag = "<p";
  for (int i = 0; i < 10001; ++i) tag += " a" + std::to_string(i);
  tag += ">x</p>";
  FragmentDoc doc;  // the tree does not matter: the parser never gets to build one
  EXPECT_FALSE(readsBack(fragmentRoot(doc), tag));
  EXPECT_TRUE(readsBack(fragmentRoot(doc), "<p>x</p>"));
}

}  // namespace
}  // namespace quillo::html
