/*
 * Turns the theme's base CSS into simple inline rules. resolveCSSVariables replaces `var(--name)`
 * with palette text, and inlineCSSRules then parses the result and keeps the simple-selector
 * rules.
 */
#include "convert/css_inline.h"

#include <re2/re2.h>

#include "css/stylesheet.h"

namespace quillo::convert {

namespace {

const RE2& variablePattern() {
  // Compiled once on first use. The pattern does not accept a fallback argument, so `var(--x,
  // red)` stays unchanged.
  static const RE2 re(R"(var\(\s*--([a-zA-Z0-9_-]+)\s*\))");
  return re;
}

// The palette text for a variable name: the name as written, else with "-"
// turned into "_".
const std::string* variableValue(const theme::Theme& theme, std::string_view name) {
  if (const std::string* value = theme::paletteText(theme.Colors, name)) return value;
  std::string underscored(name);
  for (char& c : underscored) {
    if (c == '-') c = '_';
  }
  // For example, "code-bg" is looked up as "code_bg" when "code-bg" is absent.
  return theme::paletteText(theme.Colors, underscored);
}

}  // namespace

std::string resolveCSSVariables(const theme::Theme& theme, std::string_view css) {
  std::string out;
  out.reserve(css.size());
  re2::StringPiece groups[2];
  size_t pos = 0;
  while (pos < css.size() &&
         variablePattern().Match(css, pos, css.size(), RE2::UNANCHORED, groups, 2)) {
    const size_t begin = static_cast<size_t>(groups[0].data() - css.data());
    const size_t end = begin + groups[0].size();
    out.append(css.substr(pos, begin - pos));
    std::string_view name(groups[1].data(), groups[1].size());
    // The pattern already consumes "--", so this removes a second pair, as in "var(----x)", which
    // looks up "x".
    if (name.starts_with("--")) name.remove_prefix(2);
    if (const std::string* value = variableValue(theme, name)) {
      out += *value;
    } else {
      out.append(css.substr(begin, end - begin));
    }
    pos = end;
  }
  out.append(css.substr(pos));
  return out;
}

// The stylesheet is parsed from the resolved text, so a parse error refers to it rather than to
// BaseCSS as written.
std::expected<std::vector<css::CssRule>, base::Error> inlineCSSRules(const theme::Theme& theme) {
  auto sheet = css::parseStylesheet(resolveCSSVariables(theme, theme.BaseCSS));
  if (!sheet) return std::unexpected(base::wrap(sheet.error(), "parse theme css"));
  return css::simpleRules(*sheet);
}

}  // namespace quillo::convert
