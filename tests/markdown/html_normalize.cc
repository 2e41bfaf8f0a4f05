/*
 * Rewrites an HTML string into one canonical spelling so that two renderings can be compared as
 * plain strings. `normalizeHtml` feeds the input to a fresh `Normalizer`, whose `run` loop splits
 * it three ways: markup at '<', character references at '&', and text in between. `markup` sorts
 * out comments, CDATA, declarations, end tags and start tags, and emits a lone '<' as text when
 * none of them completes. Every handler appends to `out_` and records the kind of token just
 * written in `last_` and its tag in `lastTag_`. `data` reads these to decide how much whitespace
 * to strip, while `inPre_` stops whitespace collapsing between a `pre` start tag and its end tag.
 */
#include "markdown/html_normalize.h"

#include <cmark-gfm.h>
#include <cmark-gfm/houdini.h>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "base/utf8.h"

namespace quillo::testing {
namespace {

// Lookups are case-sensitive, so callers pass names already lowered by `lower`.
bool isBlockTag(std::string_view tag) {
  static const std::set<std::string_view> kBlock = {
      "article",  "header",   "aside",    "hgroup", "blockquote", "hr",     "iframe",
      "body",     "li",       "map",      "button", "object",     "canvas", "ol",
      "caption",  "output",   "col",      "p",      "colgroup",   "pre",    "dd",
      "progress", "section",  "dl",       "table",  "td",         "dt",     "tbody",
      "embed",    "textarea", "fieldset", "tfoot",  "figcaption", "th",     "figure",
      "thead",    "footer",   "tr",       "form",   "ul",         "h1",     "h2",
      "h3",       "h4",       "h5",       "h6",     "video",      "script", "style"};
  return kBlock.contains(tag);
}

// The runner's whitespace is Python's: Unicode white space plus the
// information separators U+001C to U+001F.
bool isPySpace(char32_t cp) { return base::isUnicodeSpace(cp) || (cp >= 0x1c && cp <= 0x1f); }

// Returns the byte length of the UTF-8 character at `pos` if it is runner whitespace, else 0;
// `decodeUtf8` advances `next` past that character.
size_t spaceLengthAt(std::string_view s, size_t pos) {
  size_t next = pos;
  char32_t cp = base::decodeUtf8(s, next);
  return isPySpace(cp) ? next - pos : 0;
}

// Each run of whitespace becomes one ASCII space; for example "a \t\n b" becomes "a b". Other
// bytes are copied one at a time, so multi-byte characters pass through unchanged.
std::string collapseSpace(std::string_view s) {
  std::string out;
  for (size_t pos = 0; pos < s.size();) {
    size_t n = spaceLengthAt(s, pos);
    if (n == 0) {
      out += s[pos++];
      continue;
    }
    while (pos < s.size() && (n = spaceLengthAt(s, pos)) != 0) pos += n;
    out += ' ';
  }
  return out;
}

std::string_view lstrip(std::string_view s) {
  size_t n;
  while (!s.empty() && (n = spaceLengthAt(s, 0)) != 0) s.remove_prefix(n);
  return s;
}

// Steps back over continuation bytes (10xxxxxx) to the lead byte of the last character and removes
// that character while it is whitespace.
void rstrip(std::string& s) {
  while (!s.empty()) {
    size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    // Stops when the last character is not whitespace or does not decode to exactly the remaining
    // tail.
    if (spaceLengthAt(s, start) != s.size() - start) return;
    s.resize(start);
  }
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// ASCII HTML whitespace, used only for tag syntax; text whitespace goes through `isPySpace`.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Decodes the reference after '&' in `ref` (for example "amp;" or "#35;").
std::optional<std::string> decodeReference(std::string_view ref) {
  cmark_strbuf buf;
  cmark_strbuf_init(cmark_get_default_mem_allocator(), &buf, 0);
  // `used` is the number of bytes of `ref` consumed; 0 means no known reference, which leaves
  // `out` empty. The buffer is freed on both paths.
  bufsize_t used = houdini_unescape_ent(&buf, reinterpret_cast<const uint8_t*>(ref.data()),
                                        static_cast<bufsize_t>(ref.size()));
  std::optional<std::string> out;
  if (used > 0) out = std::string(reinterpret_cast<const char*>(buf.ptr), buf.size);
  cmark_strbuf_free(&buf);
  return out;
}

// Decodes attribute values. Only references closed by a ';' within 40 bytes are decoded, so
// "a&amp;b" gives "a&b", while a bare "&" or "&amp b" is kept as written.
std::string unescapeAll(std::string_view s) {
  std::string out;
  for (size_t pos = 0; pos < s.size();) {
    if (s[pos] == '&') {
      size_t semi = s.find(';', pos);
      if (semi != std::string_view::npos && semi - pos < 40) {
        if (auto c = decodeReference(s.substr(pos + 1, semi - pos))) {
          out += *c;
          pos = semi + 1;
          continue;
        }
      }
    }
    out += s[pos++];
  }
  return out;
}

// Values are always written inside double quotes, so all five quote-sensitive characters are
// escaped whatever quoting the input used.
std::string escapeAttribute(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#x27;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

class Normalizer {
 public:
  std::string run(std::string_view html) {
    size_t pos = 0;
    while (pos < html.size()) {
      if (html[pos] == '<') {
        pos = markup(html, pos);
      } else if (html[pos] == '&') {
        pos = reference(html, pos);
      } else {
        size_t end = html.find_first_of("<&", pos);
        if (end == std::string_view::npos) end = html.size();
        data(html.substr(pos, end - pos));
        pos = end;
      }
    }
    return out_;
  }

 private:
  size_t markup(std::string_view h, size_t pos) {
    std::string_view rest = h.substr(pos);
    auto until = [&](std::string_view close, size_t from) -> size_t {
      size_t end = h.find(close, pos + from);
      return end == std::string_view::npos ? std::string_view::npos : end;
    };
    if (rest.starts_with("<!--")) {
      size_t end = until("-->", 4);
      // For an unterminated construct, only the '<' becomes text; scanning resumes right after it,
      // and the rest is read as ordinary input.
      if (end == std::string_view::npos) return text(h, pos);
      out_ += "<!--" + std::string(h.substr(pos + 4, end - pos - 4)) + "-->";
      last_ = "comment";
      return end + 3;
    }
    if (rest.starts_with("<![CDATA[")) {
      size_t end = until("]]>", 9);
      if (end == std::string_view::npos) return text(h, pos);
      // CDATA is copied verbatim and leaves `last_` unchanged, so whitespace rules after it follow
      // the token before it.
      out_ += h.substr(pos, end + 3 - pos);
      return end + 3;
    }
    if (rest.starts_with("<!") || rest.starts_with("<?")) {
      size_t end = until(">", 2);
      if (end == std::string_view::npos) return text(h, pos);
      out_ += h.substr(pos, end + 1 - pos);
      last_ = rest[1] == '!' ? "decl" : "pi";
      return end + 1;
    }
    // An end tag needs a letter after "</". The name stops at whitespace or '/', and anything else
    // before '>' is dropped.
    if (rest.starts_with("</") && rest.size() > 2 && isAlpha(rest[2])) {
      size_t end = until(">", 2);
      if (end == std::string_view::npos) return text(h, pos);
      size_t nameEnd = pos + 2;
      while (nameEnd < end && !isSpace(h[nameEnd]) && h[nameEnd] != '/') ++nameEnd;
      endTag(lower(h.substr(pos + 2, nameEnd - pos - 2)));
      return end + 1;
    }
    if (rest.size() > 1 && isAlpha(rest[1])) {
      // `startTag` returns nothing when the input ends inside the tag or a quoted value never
      // closes; the '<' then falls through to text.
      if (auto end = startTag(h, pos)) return *end;
    }
    return text(h, pos);
  }

  // A "<" that starts no markup is text.
  size_t text(std::string_view h, size_t pos) {
    data(h.substr(pos, 1));
    return pos + 1;
  }

  std::optional<size_t> startTag(std::string_view h, size_t pos) {
    size_t i = pos + 1;
    while (i < h.size() && !isSpace(h[i]) && h[i] != '/' && h[i] != '>') ++i;
    std::string tag = lower(h.substr(pos + 1, i - pos - 1));
    std::vector<std::pair<std::string, std::optional<std::string>>> attrs;
    while (true) {
      // Skips whitespace and any '/' not directly followed by '>', so "<a / b>" reads `b` as an
      // attribute.
      while (i < h.size() &&
             (isSpace(h[i]) || (h[i] == '/' && i + 1 < h.size() && h[i + 1] != '>'))) {
        ++i;
      }
      if (i >= h.size()) return std::nullopt;
      if (h[i] == '>' || h.substr(i, 2) == "/>") break;
      size_t nameStart = i;
      // '=' ends a name unless it is the name's first character; "<a =x>" yields an attribute
      // named "=x" with no value.
      while (i < h.size() && !isSpace(h[i]) && h[i] != '/' && h[i] != '>' &&
             (h[i] != '=' || i == nameStart)) {
        ++i;
      }
      std::string name = lower(h.substr(nameStart, i - nameStart));
      size_t j = i;
      while (j < h.size() && isSpace(h[j])) ++j;
      if (j < h.size() && h[j] == '=') {
        ++j;
        while (j < h.size() && isSpace(h[j])) ++j;
        size_t valueStart = j;
        if (j < h.size() && (h[j] == '"' || h[j] == '\'')) {
          size_t close = h.find(h[j], j + 1);
          if (close == std::string_view::npos) return std::nullopt;
          attrs.emplace_back(name, unescapeAll(h.substr(j + 1, close - j - 1)));
          i = close + 1;
        } else {
          while (j < h.size() && !isSpace(h[j]) && h[j] != '>') ++j;
          attrs.emplace_back(name, unescapeAll(h.substr(valueStart, j - valueStart)));
          i = j;
        }
      } else {
        attrs.emplace_back(name, std::nullopt);
      }
    }
    bool selfClosing = h[i] == '/';
    size_t end = i + (selfClosing ? 2 : 1);
    startTagOutput(tag, std::move(attrs));
    if (selfClosing) {
      last_ = "endtag";
      return end;
    }
    // Script and style content is raw text up to its end tag.
    if (tag == "script" || tag == "style") {
      std::string lowered = lower(h.substr(end));
      // `close` is an offset from `end`; returning `end + close` lets the next `markup` call read
      // the end tag. Without an end tag, the content is parsed as ordinary markup.
      size_t close = lowered.find("</" + tag);
      if (close != std::string::npos) {
        data(h.substr(end, close));
        return end + close;
      }
    }
    return end;
  }

  void startTagOutput(const std::string& tag,
                      std::vector<std::pair<std::string, std::optional<std::string>>> attrs) {
    if (tag == "pre") inPre_ = true;
    if (isBlockTag(tag)) rstrip(out_);
    out_ += "<" + tag;
    // Pairs sort by name, then value, and a valueless attribute sorts before any valued one with
    // the same name.
    std::sort(attrs.begin(), attrs.end());
    for (const auto& [key, value] : attrs) {
      out_ += " " + key;
      if (value) out_ += "=\"" + escapeAttribute(*value) + "\"";
    }
    out_ += ">";
    lastTag_ = tag;
    last_ = "starttag";
  }

  void endTag(const std::string& tag) {
    // Although `pre` is a block tag, its end tag does not strip `out_`, so trailing whitespace
    // inside the block is kept.
    if (tag == "pre") {
      inPre_ = false;
    } else if (isBlockTag(tag)) {
      rstrip(out_);
    }
    out_ += "</" + tag + ">";
    lastTag_ = tag;
    last_ = "endtag";
  }

  size_t reference(std::string_view h, size_t pos) {
    size_t i = pos + 1;
    bool numeric = i < h.size() && h[i] == '#';
    // Numeric references accept hex digits even without 'x'; named ones accept letters, digits,
    // '-' and '.'.
    size_t nameEnd = i + (numeric ? 1 : 0);
    if (numeric && nameEnd < h.size() && (h[nameEnd] == 'x' || h[nameEnd] == 'X')) ++nameEnd;
    size_t digitsStart = nameEnd;
    while (nameEnd < h.size() &&
           (numeric ? std::isxdigit(static_cast<unsigned char>(h[nameEnd])) != 0
                    : (std::isalnum(static_cast<unsigned char>(h[nameEnd])) != 0 ||
                       h[nameEnd] == '-' || h[nameEnd] == '.'))) {
      ++nameEnd;
    }
    // The '&' becomes text when no name or digits follow, when the input ends before a terminator,
    // or when a named reference does not start with a letter.
    if (nameEnd == digitsStart || nameEnd >= h.size() || (!numeric && !isAlpha(h[i]))) {
      data(h.substr(pos, 1));
      return pos + 1;
    }
    bool semicolon = h[nameEnd] == ';';
    std::string ref(h.substr(i, nameEnd - i));
    // A ';' is always appended, so "&amp b" decodes to "&" while consuming only "amp". "&#x41;"
    // gives ref "#x41", which decodes to "A".
    std::optional<std::string> c = decodeReference(ref + ";");
    if (!c) {
      out_ += "&" + ref + ";";
    } else if (*c == "<") {
      out_ += "&lt;";
    } else if (*c == ">") {
      out_ += "&gt;";
    } else if (*c == "&") {
      out_ += "&amp;";
    } else if (*c == "\"") {
      out_ += "&quot;";
    } else {
      out_ += *c;
    }
    last_ = "ref";
    return nameEnd + (semicolon ? 1 : 0);
  }

  void data(std::string_view raw) {
    bool afterTag = last_ == "endtag" || last_ == "starttag";
    bool afterBlockTag = afterTag && isBlockTag(lastTag_);
    std::string text(raw);
    // After a `br` tag, leading line feeds are dropped.
    if (afterTag && lastTag_ == "br") {
      text.erase(0, text.find_first_not_of('\n') == std::string::npos
                        ? text.size()
                        : text.find_first_not_of('\n'));
    }
    if (!inPre_) text = collapseSpace(text);
    if (afterBlockTag && !inPre_) {
      if (last_ == "starttag") {
        text = std::string(lstrip(text));
      } else if (last_ == "endtag") {
        text = std::string(lstrip(text));
        rstrip(text);
      }
    }
    out_ += text;
    last_ = "data";
  }

  std::string out_;
  std::string last_ = "starttag";
  std::string lastTag_;
  bool inPre_ = false;
};

}  // namespace

// A new `Normalizer` for each call keeps `out_`, `last_` and `inPre_` from carrying over between
// inputs.
std::string normalizeHtml(std::string_view html) { return Normalizer().run(html); }

}  // namespace quillo::testing
