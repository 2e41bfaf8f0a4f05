// An integer too large for 64 bits, kept as its exact decimal digits. A file
// may hold such a number; rounding it to a float would change what the user
// wrote, so the value models carry its digits instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillo::base {

class BigInteger {
 public:
  // `decimal` must be an optional "-" and digits without leading zeros (the
  // form JSON and YAML both read as that integer); anything else gives nothing.
  static std::optional<BigInteger> fromDecimal(std::string_view decimal) {
    std::string_view digits = decimal.starts_with('-') ? decimal.substr(1) : decimal;
    if (digits.empty() || digits.front() == '0') return std::nullopt;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
    }
    return BigInteger(std::string(decimal));
  }

  const std::string& decimal() const { return decimal_; }

  friend bool operator==(const BigInteger&, const BigInteger&) = default;

 private:
  explicit BigInteger(std::string decimal) : decimal_(std::move(decimal)) {}
  std::string decimal_;
};

}  // namespace quillo::base
