#include "markdown/tree_writer.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "html/input_chars.h"
#include "markdown/escape.h"

namespace quillo::markdown {
namespace {

// Far below the attribute work the HTML parser refuses; a document past it
// goes through the parser, which then decides.
constexpr size_t kMaxDirectAttributeWork = 10'000'000;

bool isVoid(std::string_view name) {
  return name == "br" || name == "hr" || name == "img" || name == "input" || name == "source";
}

// Elements whose start tag makes the parser close an open paragraph; the
// writer never opens one inside a paragraph, and the tree is only built
// while that holds.
bool closesParagraph(std::string_view name) {
  return name == "p" || name == "ul" || name == "ol" || name == "li" || name == "blockquote" ||
         name == "pre" || name == "table" || name == "hr" || name == "section" || name == "div" ||
         name == "details" || name == "summary" ||
         (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6');
}

// Bytes that may start a character the parser's input stream changes: a
// carriage return, a control, NUL, or the lead byte of a C1 control or a
// noncharacter.
bool mayChange(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\f') || c == 0x7F || c == 0xC2 || c == 0xEF ||
         c >= 0xF0;
}

// What the parser's input stream makes of `text`: carriage returns and CR LF
// pairs become line feeds, and the characters it will not take raw become
// U+FFFD. `text` is valid UTF-8 (the Markdown parser validates its input).
// Returns false for NUL, which the parser drops from text but not from
// attribute values.
bool asTheParserReads(std::string_view text, std::string& out) {
  size_t i = 0;
  while (i < text.size() && !mayChange(static_cast<unsigned char>(text[i]))) ++i;
  out.append(text.substr(0, i));
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\0') return false;
    if (c == '\r') {
      out += '\n';
      i += i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
      continue;
    }
    size_t next = i;
    const char32_t cp = base::decodeUtf8(text, next);
    if (html::replacedWhenRaw(cp)) {
      base::appendUtf8(out, 0xFFFD);
    } else {
      out.append(text.substr(i, next - i));
    }
    i = next;
  }
  return true;
}

// Builds the tree as the HTML parser would from the writer's text. It stops
// at whatever would make the parser do more than nest elements and decode
// text: raw HTML, a link in a link, a block opened inside a paragraph, an
// end tag that does not close the current element, or markup it cannot read.
class TreeSink final : public MarkupSink {
 public:
  TreeSink() { open_.push_back(doc_.root()); }

  std::optional<html::FragmentDoc> finish() {
    flushText();
    if (stopped() || open_.size() != 1) return std::nullopt;
    return std::move(doc_);
  }

 private:
  void doBeginTag(std::string_view name) override {
    flushText();
    starting_ = html::newElement(doc_, name);
  }

  void doAttribute(std::string_view key, std::string_view value) override {
    std::string decoded;
    if (!asTheParserReads(value, decoded)) return stop();
    starting_->attrs.push_back(html::Attribute{"", std::string(key), std::move(decoded)});
  }

  // The text sink writes the URL percent-encoded with "&" and "'" as
  // references, which the parser decodes again.
  void doUrlAttribute(std::string_view key, std::string_view url) override {
    std::string written;
    escapeHref(written, url);
    std::string value;
    value.reserve(written.size());
    for (size_t i = 0; i < written.size();) {
      if (written.compare(i, 5, "&amp;") == 0) {
        value += '&';
        i += 5;
      } else if (written.compare(i, 6, "&#x27;") == 0) {
        value += '\'';
        i += 6;
      } else {
        value += written[i++];
      }
    }
    doAttribute(key, value);
  }

  void doEndStartTag() override {
    html::Node* element = starting_;
    starting_ = nullptr;
    const std::string& name = element->data;
    const size_t attributes = element->attrs.size();
    attributeWork_ += attributes * attributes;
    if ((name == "a" && openLinks_ > 0) || (closesParagraph(name) && openParagraphs_ > 0) ||
        (name == "li" && !open_.back()->isElement("ul") && !open_.back()->isElement("ol")) ||
        attributeWork_ > kMaxDirectAttributeWork) {
      return stop();
    }
    html::appendChild(open_.back(), element);
    if (isVoid(name)) return;
    open_.push_back(element);
    openLinks_ += name == "a";
    openParagraphs_ += name == "p";
    if (open_.size() > kMaxDirectDepth) stop();
  }

  void doEndTag(std::string_view name) override {
    flushText();
    if (open_.size() < 2 || open_.back()->data != name) return stop();
    openLinks_ -= name == "a";
    openParagraphs_ -= name == "p";
    open_.pop_back();
  }

  void doText(std::string_view chars) override { pending_ += chars; }

  // Raw HTML can join the markup around it in ways only the parser
  // resolves. Much of it does not: a lone comment, and markup that reads as
  // doMarkup reads, where every end tag closes the current element and no
  // start tag makes the parser close or reopen anything (the checks of
  // doEndStartTag); the container blocks' sections are such markup.
  void doRawHtml(std::string_view html) override {
    if (html.starts_with("<!--")) return comment(html);
    doMarkup(html);
  }

  // "<!--", the comment, "-->", then only blanks and line feeds.
  void comment(std::string_view html) {
    std::string_view body = html.substr(4);
    size_t end = body.find("-->");
    // The parser ends a comment early at "<!-->", "<!--->" and "--!>".
    if (end == std::string_view::npos || body.starts_with('>') || body.starts_with("->") ||
        body.substr(0, end).find("--!>") != std::string_view::npos ||
        body.find_first_not_of(" \t\r\n", end + 3) != std::string_view::npos) {
      return stop();
    }
    flushText();
    std::string data;
    if (!asTheParserReads(body.substr(0, end), data)) return stop();
    html::appendChild(open_.back(), html::newComment(doc_, data));
    pending_.append(body.substr(end + 3));
  }

  // Reads markup in the form this program writes it (highlighted code,
  // callout frames): a few elements (isKnownTag) with double-quoted
  // attributes, and text with no references but the four of escapeHtml.
  // Anything else stops the sink.
  void doMarkup(std::string_view html) override {
    size_t i = 0;
    while (i < html.size() && !stopped()) {
      if (html[i] == '&') {
        size_t length = reference(html.substr(i), pending_);
        if (length == 0) return stop();
        i += length;
      } else if (html[i] == '<') {
        size_t close = html.find('>', i);
        if (close == std::string_view::npos || !readTag(html.substr(i + 1, close - i - 1))) {
          return stop();
        }
        i = close + 1;
      } else {
        size_t end = html.find_first_of("<&", i);
        if (end == std::string_view::npos) end = html.size();
        pending_.append(html.substr(i, end - i));
        i = end;
      }
    }
  }

  // The length of the reference at the start of `s`, its characters
  // appended to `out`, or 0. An ampersand that a blank follows is no
  // reference, just itself. Only references that end in ";" and stand for
  // what the parser keeps as it is are read; the parser decides the rest.
  static size_t reference(std::string_view s, std::string& out) {
    if (s.size() > 1 && (s[1] == ' ' || s[1] == '\n' || s[1] == '\t')) {
      out += '&';
      return 1;
    }
    static constexpr std::pair<std::string_view, std::string_view> kReferences[] = {
        {"&amp;", "&"},        {"&lt;", "<"},          {"&gt;", ">"},
        {"&quot;", "\""},      {"&nbsp;", "\u00a0"},   {"&copy;", "\u00a9"},
        {"&reg;", "\u00ae"},   {"&trade;", "\u2122"},  {"&mdash;", "\u2014"},
        {"&ndash;", "\u2013"}, {"&hellip;", "\u2026"}, {"&middot;", "\u00b7"},
        {"&times;", "\u00d7"}, {"&laquo;", "\u00ab"},  {"&raquo;", "\u00bb"}};
    for (auto [text, chars] : kReferences) {
      if (s.starts_with(text)) {
        out += chars;
        return text.size();
      }
    }
    return numericReference(s, out);
  }

  // "&#NNN;" or "&#xHH;" for a character the parser takes as it is.
  static size_t numericReference(std::string_view s, std::string& out) {
    if (!s.starts_with("&#")) return 0;
    size_t i = 2;
    const bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
    if (hex) ++i;
    const size_t digits = i;
    uint32_t cp = 0;
    for (; i < s.size() && i - digits < 7; ++i) {
      const char c = s[i];
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0) break;
      cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    }
    if (i == digits || i >= s.size() || s[i] != ';') return 0;
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == '\r' ||
        html::replacedWhenRaw(cp)) {
      return 0;
    }
    base::appendUtf8(out, cp);
    return i + 1;
  }

  static bool isKnownTag(std::string_view name) {
    static constexpr std::string_view kNames[] = {
        "a", "b",       "br",      "code",   "details", "div",    "em",  "i",       "img", "kbd",
        "p", "picture", "section", "source", "span",    "strong", "sub", "summary", "sup"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
  }

  // One tag between "<" and ">".
  bool readTag(std::string_view tag) {
    if (tag.starts_with('/')) {
      std::string_view name = tag.substr(1);
      if (!isKnownTag(name) || isVoid(name)) return false;
      doEndTag(name);
      return !stopped();
    }
    size_t nameEnd = tag.find_first_of(" \t\n/");
    std::string_view name = tag.substr(0, nameEnd);
    if (!isKnownTag(name)) return false;
    // A void element may close its own start tag ("<img src=\"a\" />"),
    // where the slash cannot belong to an unquoted value.
    if (isVoid(name) && tag.ends_with('/')) {
      tag.remove_suffix(1);
      if (nameEnd != tag.size() && !tag.ends_with(' ') && !tag.ends_with('"') &&
          !tag.ends_with('\'')) {
        return false;
      }
    }
    doBeginTag(name);
    std::string_view rest = nameEnd == std::string_view::npos ? "" : tag.substr(nameEnd);
    while (!rest.empty() && !stopped()) {
      // Blanks, then `key`, `key="value"`, `key='value'` or `key=value`.
      const size_t keyStart = rest.find_first_not_of(" \t\n");
      if (keyStart == 0) return false;
      if (keyStart == std::string_view::npos) break;
      rest.remove_prefix(keyStart);
      size_t keyEnd = 0;
      std::string key;
      for (; keyEnd < rest.size(); ++keyEnd) {
        char c = rest[keyEnd];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) break;
        key += c;
      }
      if (key.empty() || key[0] < 'a' || key[0] > 'z') return false;
      if (html::findAttr(starting_, key) != nullptr) return false;
      rest.remove_prefix(keyEnd);
      std::string value;
      if (rest.starts_with('=')) {
        rest.remove_prefix(1);
        std::string_view raw;
        if (rest.starts_with('"') || rest.starts_with('\'')) {
          const size_t close = rest.find(rest[0], 1);
          if (close == std::string_view::npos) return false;
          raw = rest.substr(1, close - 1);
          rest.remove_prefix(close + 1);
          if (!rest.empty() && rest[0] != ' ' && rest[0] != '\t' && rest[0] != '\n') {
            return false;
          }
        } else {
          const size_t end = rest.find_first_of(" \t\n");
          raw = rest.substr(0, end);
          if (raw.empty() || raw.find_first_of("\"'=<`") != std::string_view::npos) return false;
          rest.remove_prefix(raw.size());
        }
        while (!raw.empty()) {
          if (raw[0] == '&') {
            const size_t length = reference(raw, value);
            if (length == 0) return false;
            raw.remove_prefix(length);
          } else {
            value += raw[0];
            raw.remove_prefix(1);
          }
        }
      } else if (!rest.empty() && rest[0] != ' ' && rest[0] != '\t' && rest[0] != '\n') {
        return false;
      }
      doAttribute(key, value);
    }
    doEndStartTag();
    return !stopped();
  }

  // Adds the text written since the last tag to the current element. The
  // parser drops one line feed right after a `pre` start tag.
  void flushText() {
    if (pending_.empty()) return;
    std::string text;
    text.reserve(pending_.size());
    const bool readable = asTheParserReads(pending_, text);
    pending_.clear();
    if (!readable) return stop();
    html::Node* parent = open_.back();
    std::string_view chars = text;
    if (parent->firstChild() == nullptr && parent->isElement("pre") && chars.starts_with('\n')) {
      chars.remove_prefix(1);
    }
    if (chars.empty()) return;
    html::Node* last = parent->lastChild();
    if (last != nullptr && last->isText()) {
      last->data += chars;
    } else {
      html::appendChild(parent, html::textNode(doc_, chars));
    }
  }

  html::FragmentDoc doc_;
  std::vector<html::Node*> open_;   // the open elements, the root first
  html::Node* starting_ = nullptr;  // the element whose start tag is being said
  std::string pending_;             // text said since the last tag
  size_t openLinks_ = 0;
  size_t openParagraphs_ = 0;
  size_t attributeWork_ = 0;  // as the parser's budget counts it
};

}  // namespace

std::optional<html::FragmentDoc> writeFragment(cmark_node* root, const WriterOptions& options,
                                               Highlighter& highlighter) {
  TreeSink sink;
  writeMarkup(root, options, highlighter, sink);
  return sink.finish();
}

}  // namespace quillo::markdown
