/*
 * Tests parseStylesheet, which turns stylesheet text into style rules, each holding its selector
 * list and declarations (name, value, important flag), or into an error naming the fault with its
 * line and column. describe flattens a result into one string, so each table case compares a
 * single expected text. Accepts covers what the parser keeps, splits, trims or skips, such as
 * at-rules, nested rules, hack items and comments. Refuses fixes the exact error texts, and the
 * hostile test checks that deep nesting, huge selector lists and unclosed constructs end in a
 * result or an error.
 */
#include "css/stylesheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillo::css {
namespace {

// A compact picture of a parse result: "sel1|sel2{name=value;name=value!}"
// per rule, where "!" marks an important declaration.
std::string describe(const std::vector<StyleRule>& rules) {
  // Selectors are joined by '|' in parsed order, and every declaration, the last included, ends
  // with ';'. A rule with no declarations therefore prints "p{}", and "p { color: red !important
  // }" prints "p{color=red!;}".
  std::string s;
  for (const StyleRule& r : rules) {
    for (size_t i = 0; i < r.selectors.size(); ++i) {
      if (i) s += '|';
      s += r.selectors[i];
    }
    s += '{';
    for (const Declaration& d : r.declarations) {
      s += d.name + "=" + d.value + (d.important ? "!" : "") + ";";
    }
    s += '}';
  }
  return s;
}

// For Accepts, want is the describe text; for Refuses, it is the exact error text.
struct ParseCase {
  const char* name;
  std::string css;
  std::string want;
};

TEST(ParseStylesheetTest, Accepts) {
  // Worked case "semicolon in prelude": a ';' before a rule's block ends nothing, so "a; b" stays
  // one selector, while the cases show at-rules ending at their semicolon or their block.
  const std::vector<ParseCase> cases = {
      {"empty", "", ""},
      {"only blanks and comments", "  /* a */\n/**/ ", ""},
      {"one rule", "p { color: red; }", "p{color=red;}"},
      {"last declaration without semicolon", "p{color:red}", "p{color=red;}"},
      {"selector list split and trimmed", " h1 ,\n h2\t{ color : red }", "h1|h2{color=red;}"},
      {"empty selector piece kept", "h1,,h2{a:b}", "h1||h2{a=b;}"},
      {"comma inside parentheses is not a split", ":is(a, b), c {x:y}", ":is(a, b)|c{x=y;}"},
      {"comma inside attribute brackets", "[a=\",\"], c {x:y}", "[a=\",\"]|c{x=y;}"},
      {"duplicates kept in order", "p{color:red;color:blue}", "p{color=red;color=blue;}"},
      {"empty declarations skipped", "p{;;color:red;;}", "p{color=red;}"},
      {"rule without declarations", "p{}", "p{}"},
      {"important stripped", "p{color: red !important}", "p{color=red!;}"},
      {"important any case with blank", "p{color: red ! IMPORTANT ;}", "p{color=red!;}"},
      {"important alone is not stripped from the middle", "p{a: !important x}",
       "p{a=!important x;}"},
      {"comments removed from values without gluing", "p{border: 1px/**/solid /* c */ red}",
       "p{border=1px solid red;}"},
      {"comment in selector", "h1 /* x */, h2 {a:b}", "h1|h2{a=b;}"},
      {"at-rule with block skipped", "@media (max-width: 1px) { p { color: red } } a{b:c}",
       "a{b=c;}"},
      {"at-rule with semicolon skipped", "@import url(x.css); a{b:c}", "a{b=c;}"},
      {"at-rule at end without semicolon", "a{b:c} @charset \"x\"", "a{b=c;}"},
      {"font-face skipped", "@font-face { font-family: X; src: url(a.woff) } p{a:b}", "p{a=b;}"},
      {"at-rule inside a block skipped", "p{ @media x { a: b } color: red }", "p{color=red;}"},
      {"nested rule skipped", "p{ &:hover { color: blue } color: red }", "p{color=red;}"},
      {"hack item skipped to its semicolon", "p{ *zoom: 1; color: red }", "p{color=red;}"},
      {"unquoted url keeps its semicolon",
       "p{background: url(data:image/png;base64,AAA=) no-repeat}",
       "p{background=url(data:image/png;base64,AAA=) no-repeat;}"},
      {"quoted url", "p{background: url( \"a;b}.png\" )}", "p{background=url( \"a;b}.png\" );}"},
      {"string with braces and semicolons", "p::before{content: \"};{\"}",
       "p::before{content=\"};{\";}"},
      {"escaped semicolon in ident", "p{font-family: a\\;b}", "p{font-family=a\\;b;}"},
      {"escaped line feed continues a string", "p{content: \"a\\\nb\"}", "p{content=\"a\\\nb\";}"},
      {"braces inside a value", "p{--x: { a: b }; color: red}", "p{--x={ a: b };color=red;}"},
      {"html comment markers ignored", "<!-- p{a:b} -->", "p{a=b;}"},
      {"crlf is a line feed", "p{\r\ncolor:\r\nred\r\n}", "p{color=red;}"},
      {"custom property name", "p{--main-color: #fff}", "p{--main-color=#fff;}"},
      {"value may be empty", "p{color:;}", "p{color=;}"},
      {"semicolon in prelude is part of the selector", "a; b {x:y}", "a; b{x=y;}"},
      {"function value", "p{width: calc(100% - (2 * 3px))}", "p{width=calc(100% - (2 * 3px));}"},
  };
  // An unexpected error ends the test with the case name and the error text, since describe needs
  // a value.
  for (const ParseCase& c : cases) {
    auto got = parseStylesheet(c.css);
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().text();
    EXPECT_EQ(describe(*got), c.want) << c.name;
  }
}

TEST(ParseStylesheetTest, NulAndInvalidBytesReadAsReplacementCharacter) {
  // sizeof css - 1 drops only the array's final NUL and keeps the embedded one; a std::string
  // built from the pointer alone would stop at it.
  const char css[] = "p{content: \"a\0b\xff\"}";
  auto got = parseStylesheet(std::string(css, sizeof css - 1));
  ASSERT_TRUE(got.has_value()) << got.error().text();
  // The literal is split after the last escape because a \x escape takes every hex digit that
  // follows, and b is one.
  EXPECT_EQ(describe(*got),
            "p{content=\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\";}");
}

TEST(ParseStylesheetTest, Refuses) {
  // Columns start at 1 and point at where the faulty construct begins: in p{content: "abc the
  // quote is character 12. The last case counts characters, not bytes: p{"中文" ; x puts x at column
  // 10, where bytes would give 14.
  const std::vector<ParseCase> cases = {
      {"unterminated comment", "p{a:b}\n  /* open", "unterminated comment at line 2, column 3"},
      {"unterminated string at end", "p{content: \"abc",
       "unterminated string at line 1, column 12"},
      {"string broken by line feed", "p{content: 'a\nb'}",
       "unterminated string at line 1, column 12"},
      {"unterminated url", "p{background: url(a.png", "unterminated url at line 1, column 15"},
      {"malformed url", "p{background: url(a b)}", "invalid url at line 1, column 15"},
      {"unterminated block", "p { color: red;", "unterminated block at line 1, column 3"},
      {"unterminated at-rule block", "@media x { p { a: b }",
       "unterminated block at line 1, column 10"},
      {"unclosed parenthesis", "p{width: calc(1px}",
       "unbalanced brackets: unexpected \"}\" at line 1, column 18"},
      {"parenthesis never closed", "p{width: calc(1px",
       "unbalanced brackets: \"calc(\" is never closed at line 1, column 10"},
      {"stray closing brace", "p{a:b}}",
       "unbalanced brackets: unexpected \"}\" at line 1, column 7"},
      {"stray closing parenthesis", "p) {a:b}",
       "unbalanced brackets: unexpected \")\" at line 1, column 2"},
      {"mismatched bracket in selector", "a[x) {a:b}",
       "unbalanced brackets: unexpected \")\" at line 1, column 4"},
      {"rule without block", "p { a: b }\nh1",
       "qualified rule without a block at line 2, column 1"},
      {"declaration without colon", "p {\n  color red;\n}",
       "declaration \"color\" without a colon at line 2, column 3"},
      {"nested rule that looks like a declaration", "p { span { a: b } }",
       "declaration \"span\" without a colon at line 1, column 5"},
      {"columns count characters", "p{\"中文\" ; x}",
       "declaration \"x\" without a colon at line 1, column 10"},
  };
  for (const ParseCase& c : cases) {
    auto got = parseStylesheet(c.css);
    // The message, and with it *got, is evaluated only when the assertion fails, which is exactly
    // when a result exists.
    ASSERT_FALSE(got.has_value()) << c.name << " parsed as " << describe(*got);
    EXPECT_EQ(got.error().text(), c.want) << c.name;
  }
}

// Hostile stylesheets a user theme may carry: each must end promptly with a
// result or an error, whatever the size or depth.
TEST(ParseStylesheetTest, HostileInputEndsInResultOrError) {
  // Each opener is repeated to a depth of 200,000; balanced braces inside a custom property value
  // still give one rule.
  const size_t kDepth = 200000;
  std::string deepBraces = "p{--x:" + std::string(kDepth, '{') + std::string(kDepth, '}') + "}";
  auto deep = parseStylesheet(deepBraces);
  ASSERT_TRUE(deep.has_value()) << deep.error().text();
  EXPECT_EQ(deep->size(), 1u);

  // At the same depth, unclosed parentheses, square brackets inside a block, or braces after an
  // at-rule must each be refused.
  EXPECT_FALSE(parseStylesheet(std::string(kDepth, '(')).has_value());
  EXPECT_FALSE(parseStylesheet("p{" + std::string(kDepth, '[')).has_value());
  EXPECT_FALSE(parseStylesheet("@media" + std::string(kDepth, '{')).has_value());

  std::string manySelectors;
  size_t pieces = 0;
  // Each piece is 12 bytes, so the loop stops after 87,382 pieces (12 × 87,381 = 1,048,572 is
  // still under 2^20). With the final a, the list holds 87,383 selectors.
  for (; manySelectors.size() < (1u << 20); ++pieces) manySelectors += "div.note p, ";
  manySelectors += "a { color: red }";
  auto many = parseStylesheet(manySelectors);
  ASSERT_TRUE(many.has_value()) << many.error().text();
  ASSERT_EQ(many->size(), 1u);
  EXPECT_EQ((*many)[0].selectors.size(), pieces + 1);

  // Each opener is followed by 100,000 bytes and never closed, so the parser must run to the end
  // and refuse.
  for (const char* open : {"/*", "\"", "'", "url(", "{", "p{a:\"", "@x{"}) {
    EXPECT_FALSE(parseStylesheet(std::string(open) + std::string(100000, 'a')).has_value()) << open;
  }
  // NUL bytes are ordinary replacement characters: a selector with no block.
  EXPECT_FALSE(parseStylesheet(std::string(100000, '\0')).has_value());
}

}  // namespace
}  // namespace quillo::css
