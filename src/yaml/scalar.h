// How scalars are typed: plain scalars as a YAML 1.2 core-schema reader types
// them, so `yes` and `0b101` are text and `0x1F` an integer; the explicit
// core tags (!!null, !!bool, !!int, !!float) ask for a kind and the text must
// allow it. Quoted and block scalars are always text.
#pragma once

#include <optional>
#include <string_view>

#include "yaml/node.h"

namespace quillo::yaml {

// Hexadecimal and octal integers beyond 64 bits are converted to decimal
// digits, at a cost that grows with the square of their length; this bounds
// it far above any number a settings or theme file holds.
inline constexpr size_t kMaxConvertedDigits = 4096;

// The kind of a plain scalar: null ("", ~, null), boolean (true, false in
// three spellings each), integer (decimal with an optional sign, 0o octal,
// 0x hexadecimal), float (decimals, exponents, .inf, .nan), else text.
// Never fails, whatever the length.
Kind plainKind(std::string_view text);

// The value of `text` read as `kind`: for kInt and kFloat, `text` must be of
// that kind or, for kFloat, an integer (a whole number read as a float).
// Integers keep every digit: beyond 64 bits they become a BigInteger.
// Nothing when the text does not allow the kind, or when a hexadecimal or
// octal integer is longer than kMaxConvertedDigits.
std::optional<Node::Value> scalarValue(std::string_view text, Kind kind);

}  // namespace quillo::yaml
