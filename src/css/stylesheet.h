// The stylesheet reader for theme CSS: style rules in source order, each
// with its selectors and declarations; at-rules and invalid items skipped as
// CSS readers skip them; malformed input refused with its line and column.
// The exact rules are in docs/stylesheet.md.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quillo::css {

struct Declaration {
  std::string name;
  std::string value;
  bool important = false;
};

struct StyleRule {
  std::vector<std::string> selectors;
  std::vector<Declaration> declarations;
};

std::expected<std::vector<StyleRule>, base::Error> parseStylesheet(std::string_view text);

}  // namespace quillo::css
