/*
 * Encodes a Value tree as JSON text, either compact or pretty with two spaces per nesting level.
 * encode dispatches on the value's alternative and recurses through encodeArray and encodeObject,
 * passing depth down so nested lines get indented. appendJSONString escapes string bytes, keeps
 * valid UTF-8 as is and replaces invalid bytes. formatJSONNumber writes doubles as fixed or
 * scientific text depending on their size.
 */
#include "output/json.h"

#include <charconv>
#include <cmath>
#include <type_traits>

#include "base/utf8.h"

namespace quillo::output {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, unsigned cp) {
  out += "\\u";
  out += kHex[(cp >> 12) & 15];
  out += kHex[(cp >> 8) & 15];
  out += kHex[(cp >> 4) & 15];
  out += kHex[cp & 15];
}

// Starts a new line indented by two spaces per level, so depth 2 gives four spaces.
void newline(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

void encode(std::string& out, const Value& value, bool pretty, int depth);

// Writes the members of a map or record; both are JSON objects.
template <class Members>
void encodeObject(std::string& out, const Members& members, bool pretty, int depth) {
  // Empty containers stay "{}" or "[]" even in pretty mode, with no inner newline.
  if (members.empty()) {
    out += "{}";
    return;
  }
  out += '{';
  bool first = true;
  for (const auto& [key, member] : members) {
    if (!first) out += ',';
    first = false;
    if (pretty) newline(out, depth + 1);
    appendJSONString(out, key);
    out += pretty ? ": " : ":";
    encode(out, member, pretty, depth + 1);
  }
  if (pretty) newline(out, depth);
  out += '}';
}

void encodeArray(std::string& out, const Array& items, bool pretty, int depth) {
  if (items.empty()) {
    out += "[]";
    return;
  }
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    if (pretty) newline(out, depth + 1);
    encode(out, items[i], pretty, depth + 1);
  }
  if (pretty) newline(out, depth);
  out += ']';
}

// Integers and big integers go out as plain decimal digits, and doubles go through
// formatJSONNumber.
void encode(std::string& out, const Value& value, bool pretty, int depth) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, int64_t>) {
          out += std::to_string(v);
        } else if constexpr (std::is_same_v<T, base::BigInteger>) {
          out += v.decimal();
        } else if constexpr (std::is_same_v<T, double>) {
          out += formatJSONNumber(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          appendJSONString(out, v);
        } else if constexpr (std::is_same_v<T, Array>) {
          encodeArray(out, v, pretty, depth);
        } else {
          encodeObject(out, v, pretty, depth);  // Map (sorted by std::map) or Record
        }
      },
      value.storage());
}

}  // namespace

void appendJSONString(std::string& out, std::string_view text) {
  // Reserves room for the text plus the two quotes; escapes may still grow the string further.
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  // Printable ASCII other than the quote and the backslash goes out as it is;
  // a whole run of it is copied at once, since articles are mostly that.
  auto plain = [](unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; };
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (plain(c)) {
      size_t end = i + 1;
      while (end < text.size() && plain(static_cast<unsigned char>(text[end]))) ++end;
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        default:
          if (c < 0x20) {
            appendUnicodeEscape(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    // A length of 0 means the bytes at i do not form a valid UTF-8 sequence.
    size_t len = base::utf8SequenceLength(text.substr(i));
    if (len == 0) {
      // Each byte that starts no valid sequence stands for one U+FFFD.
      appendUnicodeEscape(out, 0xFFFD);
      ++i;
      continue;
    }
    // U+2028 and U+2029 end lines in JavaScript; escape them so the text can
    // be embedded in a script.
    if (len == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
      // Third bytes A8 and A9 both pass the mask test, and the low bit picks the code point: E2 80
      // A9 gives 0x2028 | 1 = 0x2029.
      appendUnicodeEscape(out, 0x2028 | (static_cast<unsigned char>(text[i + 2]) & 1));
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  out += '"';
}

// Infinities and NaN have no JSON form, so they are written as null.
std::string formatJSONNumber(double d) {
  if (!std::isfinite(d)) return "null";
  double abs = std::fabs(d);
  // Zero and magnitudes from 1e-6 up to below 1e21 use fixed notation, so 0.5 gives "0.5" and 3.0
  // gives "3". Anything else uses scientific notation, so 1e21 gives "1e+21". With no precision
  // given, to_chars writes the shortest text that reads back as the same double.
  bool exponent = abs != 0 && (abs < 1e-6 || abs >= 1e21);
  char buf[64];
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, d,
                    exponent ? std::chars_format::scientific : std::chars_format::fixed);
  // If to_chars fails, the result is an empty string.
  std::string s(buf, ec == std::errc() ? end : buf);
  if (exponent) {
    // Two-digit negative exponents lose their leading zero: 1e-07 → 1e-7.
    size_t n = s.size();
    if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
  }
  return s;
}

// Pretty output starts at depth 0, so closing brackets at the top level get no indent.
std::string encodeJSON(const Value& value, bool pretty) {
  std::string out;
  encode(out, value, pretty, 0);
  return out;
}

}  // namespace quillo::output
