#include "css/rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/fragment.h"

namespace quillo::css {
namespace {

TEST(IsSimpleSelectorTest, Table) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"p", true},
      {"p.note", true},
      {"#top", true},
      {"blockquote p", true},
      {"body p", true},
      {" h1 ", true},
      {"", false},
      {"   ", false},
      {"a:hover", false},
      {"p::before", false},
      {"ul > li", false},
      {"li + li", false},
      {"h1 ~ p", false},
      {"input[type]", false},
      {"*", false},
      {"@page", false},
      {"tr:nth-child(2n+1)", true},
      {"li:first-child", true},
      {"td:last-child", true},
      {"tr:nth-child(odd) td", true},
      {"p:not(.x)", false},
      {"p, a", false},
  };
  for (const auto& [selector, want] : cases) {
    EXPECT_EQ(isSimpleSelector(selector), want) << '"' << selector << '"';
  }
}

TEST(SimpleRulesTest, KeepsSimpleSelectorsInOrderSharingDeclarations) {
  auto sheet = parseStylesheet(
      "h1, h2 { color: red }\n"
      "a:hover, a { color: blue !IMPORTANT; color: green }\n"
      "p {}\n"
      "@media print { em { color: black } }\n"
      "ul > li, li + li, input[type], * { margin: 0 }\n"
      "blockquote p, p.note { margin: 1px }\n");
  ASSERT_TRUE(sheet.has_value()) << sheet.error().text();
  std::vector<CssRule> rules = simpleRules(*sheet);
  std::vector<std::string> selectors;
  for (const CssRule& r : rules) selectors.push_back(r.selector);
  EXPECT_EQ(selectors, (std::vector<std::string>{"h1", "h2", "a", "blockquote p", "p.note"}));
  EXPECT_EQ(rules[0].props, rules[1].props);
  ASSERT_EQ(rules[2].props->size(), 2u);
  EXPECT_EQ((*rules[2].props)[0].name, "color");
  EXPECT_EQ((*rules[2].props)[0].value, "blue");
  EXPECT_EQ((*rules[2].props)[1].value, "green");
  EXPECT_TRUE((*rules[2].props)[0].important);
  EXPECT_FALSE((*rules[2].props)[1].important);
}

TEST(MergeStylesTest, Table) {
  const CssProps theme = {{"text-align", "left"}, {"padding", "10px 14px"}, {"padding", "0"}};
  struct Case {
    std::string current;
    CssProps props;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"text-align:center", theme, "text-align: center; padding: 10px 14px"},
      {"", theme, "text-align: left; padding: 10px 14px"},
      {"", {}, ""},
      {"color: #333", {{"color", "red"}, {"margin", "0"}}, "color: #333; margin: 0"},
      // The element's own first occurrence wins; empty and colon-less pieces go.
      {" color : a ;; color: b; junk ; margin:", {}, "color: a; margin: "},
      // Names compare exactly, case included.
      {"Color: a", {{"color", "b"}}, "Color: a; color: b"},
      // A semicolon inside url(), a string or brackets stays in its value.
      {"background: url(data:image/png;base64,AA==); x: y",
       {},
       "background: url(data:image/png;base64,AA==); x: y"},
      {"background: url(data:a;b)", {{"color", "red"}}, "background: url(data:a;b); color: red"},
      {"content: \"a;b\"; f: x('c;d')", {}, "content: \"a;b\"; f: x('c;d')"},
      // What the element's last value leaves open is closed before more follows.
      {"background: url(data:a;b", {{"color", "red"}}, "background: url(data:a;b); color: red"},
  };
  for (const Case& c : cases) EXPECT_EQ(mergeStyles(c.current, c.props), c.want) << c.current;
}

// Merging rule after rule into one MergedStyle must equal writing the text
// and merging again each time, also where a value holds ";" or a name ":".
TEST(MergedStyleTest, EqualsRepeatedMergeStyles) {
  const std::vector<CssProps> lists = {
      {{"color", "red"}, {"margin", "0"}},
      {{"background", "url(data:a;b)"}, {"color", "blue"}},
      {{"a\\:b", "1"}, {"padding", "x: y"}},
      {{"margin", "1px"}, {"z", ""}},
      {{" spaced ", " v "}},
      {},
  };
  for (std::string start : {"", "color: #333", "x:1;;y", "background: url(a;b); k: v"}) {
    for (size_t a = 0; a < lists.size(); ++a) {
      for (size_t b = 0; b < lists.size(); ++b) {
        MergedStyle merged(start);
        std::string want = start;
        for (size_t i : {a, b, a}) {
          merged.merge(lists[i]);
          want = mergeStyles(want, lists[i]);
          ASSERT_EQ(merged.text(), want) << start << " / " << a << " " << b;
          ASSERT_EQ(merged.size(), want.size());
        }
      }
    }
  }
}

// Past a handful of names a style looks names up in a hash index; it must
// know every name before and after the switch, and again after a re-read.
TEST(MergedStyleTest, ManyNames) {
  std::string current;
  for (int i = 0; i < 20; ++i) {
    current += (i == 0 ? "" : "; ") + ("n" + std::to_string(i)) + ": " + std::to_string(i);
  }
  MergedStyle style(current);
  style.merge({{"n19", "x"}, {"n0", "x"}, {"m", "1"}, {"m", "2"}, {"n18", "y"}});
  EXPECT_EQ(style.text(), current + "; m: 1");
  style.merge({{"k", "a;b"}});
  ASSERT_FALSE(style.clean());
  style.merge({{"b", "2"}, {"n3", "z"}, {"k", "c"}});
  EXPECT_EQ(style.text(), current + "; m: 1; k: a; b: 2");
  EXPECT_EQ(style.text(), mergeStyles(current + "; m: 1; k: a;b", {{"b", "2"}, {"n3", "z"}}));
}

// A style keeps what it read. Inlining reads an element's `style` and writes
// attributes before the merged text is written; the attribute may be
// overwritten, and adding attributes moves the whole list to new storage.
// The lists merged may be gone too by the time the text is written.
TEST(MergedStyleTest, OwnsWhatItRead) {
  html::FragmentDoc doc;
  html::Node* p = html::newStyledElement(doc, "p", "color: red; margin: 0");
  MergedStyle style(html::getAttr(p, "style"));
  html::setAttr(p, "style", "xxxxx: yyy; zzzzzz: w");
  for (int i = 0; i < 64; ++i) html::setAttr(p, "data-" + std::to_string(i), "v");
  {
    CssProps props = {{"padding", "1px"}, {"color", "blue"}};
    style.merge(props);
    props[0] = {"qqqqqqq", "rrr"};
  }
  style.merge({{"border-bottom-left-radius", "calc(1px + 2px)"}, {"margin", "9"}});
  EXPECT_EQ(style.text(),
            "color: red; margin: 0; padding: 1px; border-bottom-left-radius: calc(1px + 2px)");
  EXPECT_EQ(style.size(), style.text().size());
}

}  // namespace
}  // namespace quillo::css
