// ASCII-only case folding and hex digits, for keywords of formats (CSS,
// HTML, URLs, command words) whose case-insensitivity is defined over ASCII
// letters alone. Unlike <cctype>, nothing here depends on the C locale.
#pragma once

#include <string>
#include <string_view>

namespace quillo::base {

constexpr char toAsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Lower-cases the ASCII letters of `text` where it stands; other bytes,
// UTF-8 included, stay as they are.
inline void asciiLowerInPlace(std::string& text) {
  for (char& c : text) c = toAsciiLower(c);
}

// A copy of `text` with its ASCII letters lower-cased.
inline std::string asciiLower(std::string_view text) {
  std::string out(text);
  asciiLowerInPlace(out);
  return out;
}

constexpr bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (toAsciiLower(a[i]) != toAsciiLower(b[i])) return false;
  }
  return true;
}

constexpr bool startsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equalsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool endsWithIgnoreAsciiCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         equalsIgnoreAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

// The value of a hexadecimal digit of either case, or -1.
constexpr int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = toAsciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace quillo::base
