// Our exact JSON encoder over output::Value. The bytes are part of the
// contract with callers, so no general-purpose library is used: text stays
// UTF-8 (< > & unescaped), U+2028/U+2029 and control characters are escaped
// with lower-case hex, invalid UTF-8 becomes \ufffd, maps come out in byte
// order of their keys and records in declared order.
#pragma once

#include <string>
#include <string_view>

#include "output/value.h"

namespace quillo::output {

// Compact form (no blanks, no line breaks), or pretty form (two-space
// indentation, "key": value, empty {} and [] kept on one line). No trailing
// line feed.
std::string encodeJSON(const Value& value, bool pretty);

// Appends `text` as a JSON string literal, quotes included.
void appendJSONString(std::string& out, std::string_view text);

// The shortest text that reads back as `d`, in fixed notation for magnitudes
// in [1e-6, 1e21) and exponent notation otherwise ("1e+21", "1e-7"). Not a
// number and the infinities have no JSON form and are written as null.
std::string formatJSONNumber(double d);

}  // namespace quillo::output
