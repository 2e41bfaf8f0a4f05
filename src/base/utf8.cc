/*
 * Reads, checks and writes UTF-8 one code point at a time. utf8SequenceLength is the single
 * validator; decodeUtf8 builds on it and turns each bad byte into U+FFFD. The remaining helpers
 * for validity, repair, trimming, counting and CJK tests walk strings with these two. Backward
 * scans find where a sequence starts by stepping over up to three continuation bytes, then decode
 * forward to confirm it.
 */
#include "base/utf8.h"

namespace quillo::base {

size_t utf8SequenceLength(std::string_view s) {
  if (s.empty()) return 0;
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  // C0 and C1 are left out because they only begin overlong two-byte forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    // An E0 lead with a second byte below A0 would encode a value under U+0800, which two bytes
    // already cover.
    if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
    if (c == 0xED && b(1) > 0x9F) return 0;  // surrogates
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && b(1) > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  // Covers lone continuation bytes 80 to BF, C0, C1 and F5 to FF.
  return 0;
}

char32_t decodeUtf8(std::string_view s, size_t& pos) {
  size_t len = utf8SequenceLength(s.substr(pos));
  auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[pos + i])); };
  char32_t cp;
  switch (len) {
    case 1: cp = b(0); break;
    case 2: cp = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F); break;
    case 3: cp = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F); break;
    case 4:
      cp = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
      break;
    // An ill-formed start consumes exactly one byte, so loops that advance by decodeUtf8 always
    // make progress.
    default:
      ++pos;
      return 0xFFFD;
  }
  pos += len;
  return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t len = utf8SequenceLength(s.substr(i));
    if (len == 0) return false;
    i += len;
  }
  return true;
}

bool isUnicodeSpace(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string_view trimSpace(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t pos = start;
    char32_t cp = decodeUtf8(s, pos);
    if (!isUnicodeSpace(cp)) break;
    start = pos;
  }
  size_t end = s.size();
  while (end > start) {
    // Step back to the start of the last sequence.
    size_t back = end - 1;
    // Steps back over at most three continuation bytes and never past start, to find the lead byte
    // of the final character.
    while (back > start && end - back < 4 &&
           (static_cast<unsigned char>(s[back]) & 0xC0) == 0x80) {
      --back;
    }
    size_t pos = back;
    char32_t cp = decodeUtf8(s, pos);
    // Trimming stops unless the bytes from back decode to exactly one character ending at end.
    // "a\xC2\xA0" decodes U+00A0 from the C2 byte, reaches end and is trimmed to "a".
    if (pos != end || !isUnicodeSpace(cp)) break;
    end = back;
  }
  return s.substr(start, end - start);
}

size_t runeCount(std::string_view s) {
  size_t n = 0;
  // Each decode advances at least one byte, so the loop ends and every invalid byte is counted
  // once.
  for (size_t i = 0; i < s.size(); ++n) decodeUtf8(s, i);
  return n;
}

std::string toValidUtf8(std::string_view s) {
  if (isValidUtf8(s)) return std::string(s);
  std::string out;
  // Each replaced byte grows from one byte to three; the reserve only sizes the first allocation.
  out.reserve(s.size() + 2);
  size_t i = 0;
  while (i < s.size()) {
    size_t len = utf8SequenceLength(s.substr(i));
    if (len == 0) {
      appendUtf8(out, 0xFFFD);
      ++i;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

bool isCjkWide(char32_t cp) {
  return (cp >= 0x1100 && cp <= 0x11ff) || (cp >= 0x2e80 && cp <= 0x9fff) ||
         (cp >= 0xac00 && cp <= 0xd7af) || (cp >= 0xf900 && cp <= 0xfaff) ||
         (cp >= 0xfe30 && cp <= 0xfe4f) || (cp >= 0xff00 && cp <= 0xffef) ||
         (cp >= 0x20000 && cp <= 0x3ffff);
}

bool containsCjkWide(std::string_view s) {
  for (size_t pos = 0; pos < s.size();) {
    if (isCjkWide(decodeUtf8(s, pos))) return true;
  }
  return false;
}

bool endsWithCjkWide(std::string_view s) {
  size_t start = s.size();
  while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start - 1]) & 0xC0) == 0x80) {
    --start;
  }
  if (start == 0) return false;
  // start - 1 is the last byte that is not a continuation byte within the final four; decoding
  // there checks the last character.
  size_t pos = start - 1;
  return isCjkWide(decodeUtf8(s, pos));
}

}  // namespace quillo::base
