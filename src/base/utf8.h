// UTF-8 helpers: sequence validation, decoding, and trimming by the Unicode
// White_Space property (which is wider than what isspace knows).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillo::base {

// Length of the well-formed UTF-8 sequence at the start of `s` (1 to 4), or
// 0 when it does not start with one (overlong forms and surrogates included).
size_t utf8SequenceLength(std::string_view s);

// Decodes the code point at `pos` and advances `pos`. An invalid byte decodes
// as U+FFFD and advances by one.
char32_t decodeUtf8(std::string_view s, size_t& pos);

// Appends the UTF-8 form of `cp` to `out`.
void appendUtf8(std::string& out, char32_t cp);

bool isValidUtf8(std::string_view s);

// `s` with each byte that does not begin a well-formed sequence replaced by
// U+FFFD.
std::string toValidUtf8(std::string_view s);

// True for code points with the Unicode White_Space property.
bool isUnicodeSpace(char32_t cp);

// `s` without leading and trailing White_Space characters.
std::string_view trimSpace(std::string_view s);

// True for the characters of Chinese, Japanese and Korean text that stand a
// full width: ideographs, kana, hangul, CJK punctuation and full-width forms.
bool isCjkWide(char32_t cp);

// Whether `s` holds such a character; whether its last character is one.
bool containsCjkWide(std::string_view s);
bool endsWithCjkWide(std::string_view s);

// Number of code points (invalid bytes count one each).
size_t runeCount(std::string_view s);

}  // namespace quillo::base
