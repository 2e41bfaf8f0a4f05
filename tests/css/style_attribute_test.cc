#include "css/style_attribute.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "css/rules.h"

namespace quillo::css {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs split(std::string_view style) {
  Pairs pairs;
  for (const StyleDeclaration& d : styleDeclarations(style)) pairs.emplace_back(d.name, d.value);
  return pairs;
}

// A ";" or ":" counts only outside strings, url(), comments, escapes and
// brackets, as a browser reads the attribute.
TEST(StyleDeclarationsTest, SplitsWhereABrowserDoes) {
  const std::vector<std::pair<std::string, Pairs>> cases = {
      {"", {}},
      {"width: 8.7ex; height: 2ex", {{"width", "8.7ex"}, {"height", "2ex"}}},
      {" color : a ;; junk ; margin:", {{"color", "a"}, {"margin", ""}}},
      {"background: url(data:image/png;base64,AAAA); color: #000",
       {{"background", "url(data:image/png;base64,AAAA)"}, {"color", "#000"}}},
      {"background: url( \"a;b\" ) no-repeat; x: y",
       {{"background", "url( \"a;b\" ) no-repeat"}, {"x", "y"}}},
      {"font-family: 'a;b', \"c:d\"; x: 1", {{"font-family", "'a;b', \"c:d\""}, {"x", "1"}}},
      {"content: \"\\\";\"; x: 1", {{"content", "\"\\\";\""}, {"x", "1"}}},
      {"a\\:b: c\\;d; e: f", {{"a\\:b", "c\\;d"}, {"e", "f"}}},
      {"grid-area: a / b; --v: { x; y }; z: 1", {{"grid-area", "a / b"}, {"--v", "{ x; y }"}, {"z", "1"}}},
      {"width: calc(1px + var(--a;b)); x: y", {{"width", "calc(1px + var(--a;b))"}, {"x", "y"}}},
      {"/* a; b */ color /* : */ : red /* ; */; x: y", {{"color", "red"}, {"x", "y"}}},
      // A name is one identifier.
      {"(a: b); c: d", {{"c", "d"}}},
      {"c';x\r: y; *zoom: 1; a b: 2; f(x): 3; \"s\": 4; --v\\;1: 5", {{"--v\\;1", "5"}}},
      // A closer of another kind closes nothing; what is left open runs on.
      {"a: f(]; b: c); d: e", {{"a", "f(]; b: c)"}, {"d", "e"}}},
      {"a: \"open; b: c", {{"a", "\"open; b: c"}}},
      {"a: url(x;y", {{"a", "url(x;y"}}},
      {"a: b /* c; d: e", {{"a", "b"}}},
      // A string broken by a line break ends there.
      {"a: \"x\ny; b: c", {{"a", "\"x\ny"}, {"b", "c"}}},
      {"a: url(x\"y;z); b: c", {{"a", "url(x\"y;z)"}, {"b", "c"}}},
      {"A\r\n:\fv", {{"A", "v"}}},
      {": v; n:", {{"n", ""}}},
  };
  for (const auto& [style, want] : cases) EXPECT_EQ(split(style), want) << style;
}

TEST(StyleDeclarationsTest, TextRunsFromNameToValue) {
  std::vector<StyleDeclaration> got = styleDeclarations(" a :b ; c:  ; d/**/: e f ");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].text, "a :b");
  EXPECT_EQ(got[1].text, "c:");
  EXPECT_EQ(got[2].text, "d/**/: e f");
}

TEST(StyleValueTest, FirstDeclarationOfTheProperty) {
  EXPECT_EQ(styleValue("width: 8.7ex; height: 2ex; width: 1ex", "width"), "8.7ex");
  EXPECT_EQ(styleValue("background: url(a;b); width: 3ex", "width"), "3ex");
  EXPECT_EQ(styleValue("background: url(a;width: 3ex)", "width"), "");
  EXPECT_EQ(styleValue("Width: 1ex", "width"), "");
}

TEST(CloseOpenEndTest, ClosesWhatABrowserClosesAtTheEnd) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"red", "red"},
      {"url(a;b)", "url(a;b)"},
      {"\"open", "\"open\""},
      {"'open\\", "'open'"},
      {"'open\\\\", "'open\\\\'"},
      {"url(x;y", "url(x;y)"},
      {"url(x\\", "url(x)"},
      {"url(x\"y", "url(x\"y)"},
      {"f(a, [b, {c", "f(a, [b, {c}])"},
      {"f(\"a", "f(\"a\")"},
      {"b /* c", "b /* c*/"},
      {"b /* c\\", "b /* c\\*/"},
      {"a\\", "a"},
      {"a: \\", "a:"},
      {"a\\  \\", "a\\ "},
      {"a\\\\ \\", "a\\\\"},
      {"\\\n\\", ""},
      {"a\\\t\\\n\\", "a\\\t"},
      {"f(]", "f(])"},
      {"'\f\\", "''"},
      {"a /* b */ \\", "a"},
      {"a/**/\t/* b */\\", "a"},
      {"a\\ /**/\\", "a\\ "},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(closeOpenEnd(value), want) << value;
}

// Whatever an element's own style holds, merging keeps every url() and
// string of it whole, and what is merged after it stays a declaration of
// its own.
TEST(CloseOpenEndTest, MergedDeclarationsAreNotSwallowed) {
  for (std::string own : {"a: \"open", "a: url(x;y", "a: f([", "a: b\\", "a: b /* c"}) {
    std::string merged = mergeStyles(own, {{"color", "red"}});
    Pairs pairs = split(merged);
    ASSERT_EQ(pairs.size(), 2u) << own << " -> " << merged;
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"color", "red"})) << merged;
  }
}

// Merged text is written to be read again: a second merge of nothing keeps
// it as it is.
TEST(CloseOpenEndTest, MergedTextReadsBack) {
  for (std::string own : {"b: c /* d */\t\\", "b: c/**/\\", "b: cn://**\n*//o /**/\t\\",
                          "b: 'c\\", "b: c\\  \\"}) {
    const std::string merged = mergeStyles(own, {});
    EXPECT_EQ(mergeStyles(merged, {}), merged) << own;
  }
}

}  // namespace
}  // namespace quillo::css
