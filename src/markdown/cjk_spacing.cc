#include "markdown/cjk_spacing.h"

#include <cmark-gfm.h>
#include <re2/re2.h>

#include <array>

#include "base/utf8.h"

namespace quillo::markdown {
namespace {

// Han characters (CJK Unified Ideographs, Extension A, Compatibility
// Ideographs). Full-width and CJK punctuation are left out on purpose: a
// Chinese typesetter never puts a space beside "，" or "（", which already
// carry their own white space, and a space before "。" lets it start a line.
constexpr std::string_view kCjkCharClass =
    "[\\x{4e00}-\\x{9fff}\\x{3400}-\\x{4dbf}\\x{f900}-\\x{faff}]";
constexpr std::string_view kAlnumCharClass = "[A-Za-z0-9]";

const RE2& cjkThenAlnum() {
  static const RE2 re("(" + std::string(kCjkCharClass) + ")(" + std::string(kAlnumCharClass) + ")");
  return re;
}

const RE2& alnumThenCjk() {
  static const RE2 re("(" + std::string(kAlnumCharClass) + ")(" + std::string(kCjkCharClass) + ")");
  return re;
}

bool isCjk(char32_t c) {
  return (c >= 0x4e00 && c <= 0x9fff) || (c >= 0x3400 && c <= 0x4dbf) ||
         (c >= 0xf900 && c <= 0xfaff);
}

bool isAsciiAlnum(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isBoundary(char32_t before, char32_t after) {
  return (isCjk(before) && isAsciiAlnum(after)) || (isAsciiAlnum(before) && isCjk(after));
}

char32_t firstChar(std::string_view s) {
  size_t pos = 0;
  return s.empty() ? 0 : base::decodeUtf8(s, pos);
}

char32_t lastChar(std::string_view s) {
  size_t start = s.size();
  while (start > 0 && s.size() - start < 4) {
    --start;
    if ((static_cast<unsigned char>(s[start]) & 0xC0) != 0x80) break;
  }
  return firstChar(s.substr(start));
}

std::string_view literalOf(cmark_node* node) {
  const char* text = cmark_node_get_literal(node);
  return text == nullptr ? std::string_view() : std::string_view(text);
}

std::string_view urlOf(cmark_node* node) {
  const char* url = cmark_node_get_url(node);
  return url == nullptr ? std::string_view() : std::string_view(url);
}

void setLiteral(cmark_node* node, const std::string& text) {
  cmark_node_set_literal(node, text.c_str());
}

// Elements whose content is code or raw text rather than prose.
bool isCodeElement(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kNames = {
      "code",   "pre",   "kbd",      "samp", "tt",      "var",
      "script", "style", "textarea", "xmp",  "listing", "plaintext"};
  for (std::string_view known : kNames) {
    if (name.size() == known.size() && std::equal(name.begin(), name.end(), known.begin(),
                                                  [](char a, char b) { return (a | 0x20) == b; })) {
      return true;
    }
  }
  return false;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Spaces the text of raw HTML between its tags, comments and other markup,
// outside code-like elements. The open code-like elements are counted across
// calls, since inline HTML arrives one tag at a time.
class RawHtmlSpacer {
 public:
  bool inCode() const { return openCode_ > 0; }

  std::string space(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    size_t textStart = 0;
    size_t i = 0;
    while (i < html.size()) {
      size_t end = markupEnd(html, i);
      if (end == i) {
        ++i;
        continue;
      }
      appendText(out, html.substr(textStart, i - textStart));
      out.append(html.substr(i, end - i));
      textStart = i = end;
    }
    appendText(out, html.substr(textStart));
    return out;
  }

 private:
  void appendText(std::string& out, std::string_view text) {
    if (inCode()) {
      out.append(text);
    } else {
      out += fixCJKSpacing(text);
    }
  }

  // The end of the markup starting at `i`, or `i` when none starts there.
  // Markup left open runs to the end of the piece.
  size_t markupEnd(std::string_view html, size_t i) {
    if (html[i] != '<' || i + 1 >= html.size()) return i;
    auto until = [&](std::string_view close, size_t from) {
      size_t at = html.find(close, from);
      return at == std::string_view::npos ? html.size() : at + close.size();
    };
    std::string_view rest = html.substr(i);
    if (rest.starts_with("<!--")) return until("-->", i + 4);
    if (rest.starts_with("<![CDATA[")) return until("]]>", i + 9);
    if (rest.starts_with("<?")) return until("?>", i + 2);
    if (rest.starts_with("<!")) return until(">", i + 2);
    const bool closing = html[i + 1] == '/';
    size_t nameStart = i + (closing ? 2 : 1);
    if (nameStart >= html.size() || !isAsciiLetter(html[nameStart])) return i;
    size_t nameEnd = nameStart;
    while (nameEnd < html.size() &&
           (isAsciiLetter(html[nameEnd]) || (html[nameEnd] >= '0' && html[nameEnd] <= '9') ||
            html[nameEnd] == '-')) {
      ++nameEnd;
    }
    // The tag ends at the first ">" outside a quoted attribute value.
    char quote = 0;
    size_t end = nameEnd;
    for (; end < html.size(); ++end) {
      char c = html[end];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    const bool selfClosing = end < html.size() && end > nameEnd && html[end - 1] == '/';
    end = end < html.size() ? end + 1 : end;
    if (isCodeElement(html.substr(nameStart, nameEnd - nameStart))) {
      if (closing) {
        if (openCode_ > 0) --openCode_;
      } else if (!selfClosing) {
        ++openCode_;
      }
    }
    return end;
  }

  size_t openCode_ = 0;
};

// A link whose text is its destination, maybe without the "http://" or
// "mailto:" that the autolink extension puts before a bare "www." or e-mail
// address: its text is a URL, not prose.
bool isAutolink(cmark_node* link) {
  cmark_node* text = cmark_node_first_child(link);
  if (text == nullptr || text != cmark_node_last_child(link) ||
      cmark_node_get_type(text) != CMARK_NODE_TEXT) {
    return false;
  }
  std::string_view url = urlOf(link);
  std::string_view literal = literalOf(text);
  return url == literal || (url.size() == literal.size() + 7 && url.ends_with(literal) &&
                            (url.starts_with("http://") || url.starts_with("mailto:")));
}

// An autolink that the extension made from a bare URL or address, rather
// than one written in angle brackets, which starts one column before its
// text. The extension's links carry no position or share their text's.
bool isBare(cmark_node* autolink) {
  return cmark_node_get_start_line(autolink) == 0 ||
         cmark_node_get_start_column(autolink) ==
             cmark_node_get_start_column(cmark_node_first_child(autolink));
}

// CJK and full-width punctuation, which no typed URL holds.
bool isCjkPunctuation(char32_t c) {
  return (c >= 0x3000 && c <= 0x303f) || (c >= 0xff00 && c <= 0xffef);
}

// Ends a bare autolink where the prose after it begins: at the first CJK
// character right after an ASCII letter or digit, or at the first CJK
// punctuation. The rest follows the link as text.
void cutWhereProseBegins(cmark_node* link) {
  cmark_node* text = cmark_node_first_child(link);
  std::string literal(literalOf(text));
  char32_t prev = 0;
  size_t pos = 0;
  size_t cut = literal.size();
  while (pos < literal.size()) {
    size_t start = pos;
    char32_t c = base::decodeUtf8(literal, pos);
    if (isCjkPunctuation(c) || (isCjk(c) && isAsciiAlnum(prev))) {
      cut = start;
      break;
    }
    prev = c;
  }
  if (cut == 0 || cut == literal.size()) return;
  std::string url(urlOf(link));
  url.resize(url.size() - (literal.size() - cut));
  cmark_node* rest = cmark_node_new(CMARK_NODE_TEXT);
  setLiteral(rest, literal.substr(cut));
  cmark_node_insert_after(link, rest);
  literal.resize(cut);
  setLiteral(text, literal);
  cmark_node_set_url(link, url.c_str());
}

// A space between a bare autolink and the prose text beside it when they meet
// at a CJK boundary.
void spaceAround(cmark_node* link) {
  std::string_view linkText = literalOf(cmark_node_first_child(link));
  cmark_node* prev = cmark_node_previous(link);
  if (prev != nullptr && cmark_node_get_type(prev) == CMARK_NODE_TEXT &&
      isBoundary(lastChar(literalOf(prev)), firstChar(linkText))) {
    setLiteral(prev, std::string(literalOf(prev)) + " ");
  }
  cmark_node* next = cmark_node_next(link);
  if (next != nullptr && cmark_node_get_type(next) == CMARK_NODE_TEXT &&
      isBoundary(lastChar(linkText), firstChar(literalOf(next)))) {
    setLiteral(next, " " + std::string(literalOf(next)));
  }
}

}  // namespace

std::string fixCJKSpacing(std::string_view prose) {
  std::string text(prose);
  RE2::GlobalReplace(&text, cjkThenAlnum(), "\\1 \\2");
  RE2::GlobalReplace(&text, alnumThenCjk(), "\\1 \\2");
  return text;
}

void spaceCJKProse(cmark_node* root) {
  RawHtmlSpacer rawHtml;
  cmark_node* autolink = nullptr;  // the autolink being walked: its text is a URL
  cmark_iter* iter = cmark_iter_new(root);
  cmark_event_type event;
  while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark_iter_get_node(iter);
    if (event == CMARK_EVENT_EXIT) {
      if (node == autolink) autolink = nullptr;
      continue;
    }
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_TEXT:
        if (autolink == nullptr && !rawHtml.inCode()) {
          setLiteral(node, fixCJKSpacing(literalOf(node)));
        }
        break;
      case CMARK_NODE_HTML_BLOCK:
      case CMARK_NODE_HTML_INLINE:
        setLiteral(node, rawHtml.space(literalOf(node)));
        break;
      case CMARK_NODE_LINK:
        if (autolink != nullptr || !isAutolink(node)) break;
        autolink = node;
        if (!rawHtml.inCode() && isBare(node)) {
          cutWhereProseBegins(node);
          spaceAround(node);
        }
        break;
      default:
        break;
    }
  }
  cmark_iter_free(iter);
}

}  // namespace quillo::markdown
