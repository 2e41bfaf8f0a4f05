/*
 * Scans HTML text byte by byte, without building a tree, to find the src value of each <img> start
 * tag and to splice new values in. findImgSrcs walks from one '<' to the next, stepping over
 * comments and whole script and style elements, and hands each img tag to scanImgTag. scanImgTag
 * reads attributes up to '>' and records the first src with its byte offsets and decoded value.
 * replaceImgSrcs relies on those offsets coming in ascending order to copy the text between them
 * unchanged.
 */
#include "wechat/img_src.h"

#include <cctype>
#include <cstdint>

#include "base/ascii.h"
#include "base/utf8.h"
#include "markdown/escape.h"

namespace quillo::wechat {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool startsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  return at <= text.size() && base::startsWithIgnoreAsciiCase(text.substr(at), word);
}

// A reference to no character, or to one that cannot be written, reads as
// U+FFFD, as a browser reads it.
void appendReferencedChar(std::string& out, uint32_t cp) {
  // Surrogates and values past U+10FFFF have no UTF-8 form, so they become U+FFFD, as does a
  // reference to NUL.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  base::appendUtf8(out, static_cast<char32_t>(cp));
}

// The character references an attribute value written by our converter
// (or by hand) may hold; others stay as written.
std::string decodeReferences(std::string_view raw) {
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"&amp;", "&"}, {"&quot;", "\""}, {"&apos;", "'"},
      {"&lt;", "<"},  {"&gt;", ">"},    {"&#39;", "'"}};
  std::string out;
  for (size_t i = 0; i < raw.size();) {
    if (raw[i] != '&') {
      out += raw[i++];
      continue;
    }
    bool done = false;
    for (const auto& [name, text] : kNamed) {
      // Decoding resumes after the matched name, so "&amp;lt;" decodes once to "&lt;" and not to
      // "<".
      if (raw.substr(i).starts_with(name)) {
        out += text;
        i += name.size();
        done = true;
        break;
      }
    }
    if (done) continue;
    if (raw.substr(i).starts_with("&#")) {
      size_t j = i + 2;
      int radix = 10;
      if (j < raw.size() && (raw[j] == 'x' || raw[j] == 'X')) {
        radix = 16;
        ++j;
      }
      uint32_t cp = 0;
      size_t digits = 0;
      // At most eight digits are read, so cp fits in uint32_t. A ninth digit leaves j on a digit
      // instead of ';', so the reference is kept as written.
      while (j < raw.size() && digits < 8 &&
             (radix == 16 ? std::isxdigit(static_cast<unsigned char>(raw[j]))
                          : std::isdigit(static_cast<unsigned char>(raw[j])))) {
        cp = cp * radix + static_cast<uint32_t>(base::hexDigitValue(raw[j]));
        ++j;
        ++digits;
      }
      // A reference with no digits or no ';', such as "&#x;" or "&#65 ", is not decoded: its '&'
      // is copied and scanning goes on from the next byte.
      if (digits > 0 && j < raw.size() && raw[j] == ';') {
        appendReferencedChar(out, cp);
        i = j + 1;
        continue;
      }
    }
    out += raw[i++];
  }
  return out;
}

std::string escapeAttribute(std::string_view value) {
  std::string out;
  markdown::escapeHtml(out, value);
  return out;
}

// Scans one start tag beginning at `at` (just after "<img"), recording its
// src value; returns the offset after the tag.
size_t scanImgTag(std::string_view html, size_t at, std::vector<ImgSrc>& out) {
  size_t i = at;
  bool seenSrc = false;
  while (i < html.size()) {
    while (i < html.size() && (isSpace(html[i]) || html[i] == '/')) ++i;
    // A '>' ends the tag. Running out of input returns an offset at or past the end, from which
    // the next search in findImgSrcs finds nothing.
    if (i >= html.size() || html[i] == '>') return i + 1;
    size_t nameStart = i;
    while (i < html.size() && !isSpace(html[i]) && html[i] != '=' && html[i] != '>' &&
           html[i] != '/') {
      ++i;
    }
    std::string_view name = html.substr(nameStart, i - nameStart);
    while (i < html.size() && isSpace(html[i])) ++i;
    // An attribute with no '=' has no value, and scanning moves on to the next name.
    if (i >= html.size() || html[i] != '=') continue;
    ++i;
    while (i < html.size() && isSpace(html[i])) ++i;
    size_t valueStart = i;
    size_t valueEnd = i;
    if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
      char quote = html[i];
      valueStart = i + 1;
      size_t close = html.find(quote, valueStart);
      // An unclosed quote makes the value run to the end of the HTML.
      valueEnd = close == std::string_view::npos ? html.size() : close;
      i = valueEnd == html.size() ? valueEnd : valueEnd + 1;
    } else {
      while (i < html.size() && !isSpace(html[i]) && html[i] != '>') ++i;
      valueEnd = i;
    }
    // Only the first src counts, as in a browser.
    if (!seenSrc && base::equalsIgnoreAsciiCase(name, "src")) {
      seenSrc = true;
      // The offsets exclude the quotes, so replaceImgSrcs swaps only the value and keeps the
      // original quoting.
      out.push_back(ImgSrc{valueStart, valueEnd,
                           decodeReferences(html.substr(valueStart, valueEnd - valueStart))});
    }
  }
  return i;
}

}  // namespace

std::vector<ImgSrc> findImgSrcs(std::string_view html) {
  std::vector<ImgSrc> out;
  size_t i = 0;
  while ((i = html.find('<', i)) != std::string_view::npos) {
    // A comment is skipped whole, so an <img> inside it is neither reported nor replaced. An
    // unclosed comment hides the rest of the text.
    if (html.substr(i).starts_with("<!--")) {
      size_t close = html.find("-->", i + 4);
      i = close == std::string_view::npos ? html.size() : close + 3;
      continue;
    }
    bool skipped = false;
    for (std::string_view raw : {std::string_view("script"), std::string_view("style")}) {
      if (startsWithNoCase(html, i + 1, raw)) {
        size_t close = i + 1;
        std::string closing = "</" + std::string(raw);
        // Only a closing tag with the same name, ignoring case, ends the element, so "</div>"
        // inside a script is stepped over.
        while ((close = html.find("</", close)) != std::string_view::npos &&
               !startsWithNoCase(html, close, closing)) {
          close += 2;
        }
        i = close == std::string_view::npos ? html.size() : close + closing.size();
        skipped = true;
        break;
      }
    }
    if (skipped) continue;
    // The byte after "img" must end the name, so "<image" is not an img tag. A "<img" at the very
    // end of the text has no such byte and is passed over.
    if (startsWithNoCase(html, i + 1, "img") && i + 4 < html.size() &&
        (isSpace(html[i + 4]) || html[i + 4] == '/' || html[i + 4] == '>')) {
      i = scanImgTag(html, i + 4, out);
      continue;
    }
    ++i;
  }
  return out;
}

std::string replaceImgSrcs(std::string_view html,
                           const std::map<std::string, std::string>& replacements) {
  std::string out;
  size_t pos = 0;
  for (const ImgSrc& src : findImgSrcs(html)) {
    // For example, src="a&amp;b.png" is looked up as "a&b.png", and the mapped value is escaped
    // again when it is written.
    auto it = replacements.find(src.value);
    if (it == replacements.end()) continue;
    // This copies the bytes between the previous replaced value and this one. Values that have no
    // replacement stay inside that copied text.
    out.append(html, pos, src.begin - pos);
    out += escapeAttribute(it->second);
    pos = src.end;
  }
  out.append(html, pos);
  return out;
}

}  // namespace quillo::wechat
