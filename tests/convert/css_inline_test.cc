/*
 * Tests the two CSS helpers over themes parsed from YAML given inline. resolveCSSVariables
 * replaces var(--name) with the theme's colour values, and inlineCSSRules turns the theme's
 * base_css into one rule per selector, with the theme's colours already filled in.
 */
#include "convert/css_inline.h"

#include <gtest/gtest.h>

#include "theme/theme.h"

namespace quillo::convert {
namespace {

// On a parse failure this records the test failure and returns an empty Theme, so the test goes on
// running.
theme::Theme themeFrom(const std::string& yaml) {
  auto theme = theme::parseTheme(yaml);
  EXPECT_TRUE(theme.has_value()) << (theme ? "" : theme.error().text());
  return theme ? std::move(*theme) : theme::Theme{};
}

TEST(ResolveCSSVariablesTest, Table) {
  theme::Theme theme = themeFrom(
      "name: t\n"
      "colors:\n"
      "  primary: \"#2563eb\"\n"
      "  code_bg: \"#1e293b\"\n"
      "  both-forms: \"hyphen\"\n"
      "  both_forms: \"underscore\"\n"
      "  empty: \"\"\n"
      "  number: 5\n"
      "  plain: 8px\n"
      "  nested: {a: b}\n");
  // The hyphen and underscore spellings find the same key, and when both exist the one matching
  // the spelling used wins. A var with a fallback, an unknown name, or a number or map value is
  // left as written. An empty value leaves nothing, extra leading dashes are ignored, a name
  // without "--" is left alone, and spaces, tabs and newlines inside the parentheses are allowed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"color: var(--primary)", "color: #2563eb"},
      {"background: var( --code-bg )", "background: #1e293b"},
      {"background: var(--code_bg)", "background: #1e293b"},
      {"x: var(--both-forms)", "x: hyphen"},
      {"x: var(--missing)", "x: var(--missing)"},
      {"x: var(--primary, blue)", "x: var(--primary, blue)"},
      {"x: var(--number) var(--nested)", "x: var(--number) var(--nested)"},
      {"x: [var(--empty)]", "x: []"},
      {"x: var(--plain)", "x: 8px"},
      {"x: var(----primary)", "x: #2563eb"},
      {"x: var(primary)", "x: var(primary)"},
      {"a{b:var(--primary)}c{d:var(\t--primary\n)}", "a{b:#2563eb}c{d:#2563eb}"},
  };
  for (const auto& [css, want] : cases) EXPECT_EQ(resolveCSSVariables(theme, css), want) << css;
}

TEST(InlineCSSRulesTest, RulesFromTheThemeStylesheet) {
  theme::Theme theme = themeFrom(
      "name: t\n"
      "colors: {primary: \"#111\"}\n"
      "base_css: |\n"
      "  h1, h2 { color: var(--primary) }\n"
      "  a:hover, a { color: red !important }\n"
      "  @media print { p { color: black } }\n"
      "  em {}\n");
  auto rules = inlineCSSRules(theme);
  ASSERT_TRUE(rules.has_value()) << rules.error().text();
  // There are three rules because "h1, h2" splits into two, "a:hover" is dropped while "a" is
  // kept, and the @media block and the empty "em {}" give none.
  ASSERT_EQ(rules->size(), 3u);
  EXPECT_EQ((*rules)[0].selector, "h1");
  EXPECT_EQ((*rules)[1].selector, "h2");
  // Rules from one comma list share a single property list, which already holds the resolved
  // "#111".
  EXPECT_EQ((*rules)[0].props, (*rules)[1].props);
  EXPECT_EQ((*(*rules)[1].props)[0].value, "#111");
  EXPECT_EQ((*rules)[2].selector, "a");
  // "!important" is stripped from the value.
  EXPECT_EQ((*(*rules)[2].props)[0].value, "red");

  // A theme without base_css gives an empty rule list rather than an error.
  auto none = inlineCSSRules(themeFrom("name: t\n"));
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(InlineCSSRulesTest, StylesheetThatDoesNotParse) {
  auto rules = inlineCSSRules(themeFrom("name: t\nbase_css: \"p { color: red\"\n"));
  ASSERT_FALSE(rules.has_value());
  // The outer error adds the "parse theme css: " prefix to the parser's message, which stays
  // reachable as its cause.
  EXPECT_EQ(rules.error().text(), "parse theme css: unterminated block at line 1, column 3");
  EXPECT_EQ(rules.error().cause().text(), "unterminated block at line 1, column 3");
}

}  // namespace
}  // namespace quillo::convert
