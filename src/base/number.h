// Reading a decimal number that is the whole of a text, such as an
// attribute's value.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace quillo::base {

// The number `text` spells in full ("12", "-3.5", "1e3"), or nothing when
// it is empty or holds anything else.
inline std::optional<double> parseNumber(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace quillo::base
