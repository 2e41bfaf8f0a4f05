#include "html/source_names.h"

#include "base/ascii.h"
#include "base/utf8.h"
#include "html/input_chars.h"

namespace quillo::html {

std::string cleanText(std::string_view s, bool foldCase) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\r') {
      out += '\n';
      i += (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (c == '\0') {
      base::appendUtf8(out, 0xFFFD);
      ++i;
      continue;
    }
    size_t len = base::utf8SequenceLength(s.substr(i));
    if (len == 0) {
      base::appendUtf8(out, 0xFFFD);
      ++i;
      continue;
    }
    if (size_t next = i; replacedWhenRaw(base::decodeUtf8(s, next))) {
      base::appendUtf8(out, 0xFFFD);
      i += len;
      continue;
    }
    if (foldCase) c = base::toAsciiLower(c);
    if (len == 1) {
      out += c;
    } else {
      out.append(s.substr(i, len));
    }
    i += len;
  }
  return out;
}

// The parser's source text of a tag can begin with a stray "</>" that it
// skipped just before, so the name follows the first "<" or "</" that is
// followed by a letter, as a tag's opening always is.
std::string_view sourceTagName(const GumboStringPiece& tag) {
  std::string_view s(tag.data, tag.length);
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    size_t start = i + 1 + (s[i + 1] == '/' ? 1 : 0);
    char c = start < s.size() ? s[start] : '\0';
    if (s[i] == '<' && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      s.remove_prefix(start);
      break;
    }
  }
  if (!s.empty() && s[0] == '<') s.remove_prefix(1);
  if (!s.empty() && s[0] == '/') s.remove_prefix(1);
  size_t end = s.find_first_of("\t\n\f\r />");
  return s.substr(0, end);
}

std::string tagName(const GumboElement& el) {
  std::string_view source = sourceTagName(el.original_tag);
  if (el.tag_namespace == GUMBO_NAMESPACE_SVG && !source.empty()) {
    GumboStringPiece piece{source.data(), source.size()};
    if (const char* svg = gumbo_normalize_svg_tagname(&piece)) return svg;
  }
  if (el.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(el.tag);
  return cleanText(source, /*foldCase=*/true);
}

namespace {

// Two names the parser gets wrong are rebuilt from the source. It gives a
// name that begins with NUL as the empty text, though its tokenizer reads
// that NUL as U+FFFD like any other. And with its error list off (we keep
// none), a repeated name it drops runs on into the next name ("s s t" gives
// "st"). A name never holds blanks or "/", so the source text after the last
// of them is the name; what comes before is blanks, a stray "/" or the
// dropped name.
constexpr std::string_view kNameSeparators = "\t\n\f\r /";

}  // namespace

bool attrNameIsRebuilt(const GumboAttribute& a) {
  std::string_view source(a.original_name.data, a.original_name.length);
  return a.name[0] == '\0' || source.find_first_of(kNameSeparators) != std::string_view::npos;
}

std::string attrName(const GumboAttribute& a) {
  if (!attrNameIsRebuilt(a)) return a.name;
  std::string_view source(a.original_name.data, a.original_name.length);
  size_t cut = source.find_last_of(kNameSeparators);
  return cleanText(cut == std::string_view::npos ? source : source.substr(cut + 1),
                   /*foldCase=*/true);
}

}  // namespace quillo::html
