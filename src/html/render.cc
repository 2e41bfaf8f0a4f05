// The serialiser: the exact text our HTML output is made of. Escaping is
// minimal and fixed (no named entities, non-ASCII written verbatim except
// what parsers would replace) so the same tree always gives the same bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "html/elements.h"
#include "html/fragment.h"
#include "html/input_chars.h"

namespace quillo::html {

namespace {

void escapeText(std::string& out, std::string_view s) {
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char* rep = nullptr;
    const auto byte = static_cast<unsigned char>(s[i]);
    switch (byte) {
      case '&':
        rep = "&amp;";
        break;
      case '\'':
        rep = "&#39;";
        break;
      case '<':
        rep = "&lt;";
        break;
      case '>':
        rep = "&gt;";
        break;
      case '"':
        rep = "&#34;";
        break;
      case '\r':
        rep = "&#13;";
        break;
      default: {
        // A code point the parser would replace is written as a reference.
        // Only these bytes can start one (the ASCII controls aside), so
        // ordinary text skips the decoding.
        const bool control = byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\f';
        if (!control && byte != 0x7F && byte != 0xC2 && byte != 0xEF && byte < 0xF0) continue;
        size_t next = i;
        const char32_t cp = base::decodeUtf8(s, next);
        if (!replacedWhenRaw(cp)) {
          i = next - 1;
          continue;
        }
        out.append(s.substr(start, i - start));
        out += "&#";
        out += std::to_string(static_cast<uint32_t>(cp));
        out += ';';
        start = next;
        i = next - 1;
        continue;
      }
    }
    out.append(s.substr(start, i - start));
    out += rep;
    start = i + 1;
  }
  out.append(s.substr(start));
}

// Comments only need what would end them early or read as a character
// reference: `&`, and `>` where it could close "<!--", "<!-" or "--".
void escapeComment(std::string& out, std::string_view s) {
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char* rep = nullptr;
    if (s[i] == '&') {
      rep = "&amp;";
    } else if (s[i] == '>' && (i == 0 || s[i - 1] == '!' || s[i - 1] == '-')) {
      rep = "&gt;";
    } else {
      continue;
    }
    out.append(s.substr(start, i - start));
    out += rep;
    start = i + 1;
  }
  out.append(s.substr(start));
}

// Text below an HTML raw-text element is written as it stands only where a
// parser reads that element by the HTML rules. In SVG or MathML content it
// reads foreign elements, and a style there (which only a stage can put
// there) gets its text read as markup, so it is escaped. Below the points
// where foreign content lets HTML in, HTML rules apply again: a style in
// <math><mi> is an HTML style.
//
// `foreignAtN` says whether HTML elements where `n` stands are read as
// foreign; the answer for `n` itself.
bool readsAsForeign(const Node* n, bool foreignAtN) {
  if (!n->ns.empty()) return true;
  const Node* parent = n->parent();
  if (foreignAtN || parent == nullptr || !parent->isElement() || parent->ns.empty()) {
    return foreignAtN;
  }
  return !readsAsHtmlBelow(parent, n->data);
}

// The same answer for the children of element `n`.
bool foreignBelow(const Node* n, bool foreignAtN) {
  if (n->ns.empty()) return readsAsForeign(n, foreignAtN);
  return !isHtmlIntegrationPoint(n) && !isMathTextIntegrationPoint(n);
}

// The answer at `n`, worked out from the top of its tree (the document's
// root, or a detached node, reads as it stands).
bool foreignAt(const Node* n) {
  std::vector<const Node*> ancestors;
  for (const Node* a = n->parent(); a != nullptr && a->isElement(); a = a->parent()) {
    ancestors.push_back(a);
  }
  bool foreign = false;
  for (auto a = ancestors.rbegin(); a != ancestors.rend(); ++a) foreign = foreignBelow(*a, foreign);
  return foreign;
}

void writeStartTag(std::string& out, const Node* n) {
  out += '<';
  out += n->data;
  for (const Attribute& a : n->attrs) {
    out += ' ';
    // The namespace declaration itself is "xmlns", not "xmlns:xmlns".
    if (!a.ns.empty() && !(a.ns == "xmlns" && a.key == "xmlns")) {
      out += a.ns;
      out += ':';
    }
    out += a.key;
    out += "=\"";
    escapeText(out, a.val);
    out += '"';
  }
}

void writeEndTag(std::string& out, const Node* n) {
  out += "</";
  out += n->data;
  out += '>';
}

// An element whose children are being written.
struct Open {
  const Node* node;
  bool rawText;  // its text children are written unescaped
  bool foreign;  // the foreign-content answer for its children
};

}  // namespace

std::expected<void, base::Error> renderNode(const Node* start, std::string& out) {
  // Iterative, so that a deeply nested article cannot exhaust the call stack.
  std::vector<Open> open;
  const Node* n = start;
  const bool startForeign = foreignAt(start);
  bool foreign = startForeign;
  while (true) {
    bool descended = false;
    switch (n->kind) {
      case NodeKind::kText:
        if (!open.empty() && open.back().rawText) {
          out += n->data;
        } else {
          escapeText(out, n->data);
        }
        break;
      case NodeKind::kComment:
        out += "<!--";
        escapeComment(out, n->data);
        out += "-->";
        break;
      case NodeKind::kElement: {
        writeStartTag(out, n);
        // By name alone, in any namespace: an empty <svg><source> has always
        // been written "<source/>", which reads back the same.
        if (isVoidElement(n->data)) {
          if (n->firstChild() != nullptr) {
            return std::unexpected(
                base::errorf("void element <%s> has child nodes", n->data.c_str()));
          }
          out += "/>";
          break;
        }
        out += '>';
        const Node* first = n->firstChild();
        if (first == nullptr) {
          writeEndTag(out, n);
          break;
        }
        // A line feed right after these start tags is dropped by parsers, so a
        // text that begins with one needs an extra one to survive a round trip.
        // Only the HTML elements: in SVG or MathML the line feed is kept.
        if (first->isText() && !first->data.empty() && first->data[0] == '\n' && n->ns.empty() &&
            dropsLeadingLineFeed(n->data)) {
          out += '\n';
        }
        open.push_back(
            Open{n, n->ns.empty() && isRawTextElement(n->data) && !readsAsForeign(n, foreign),
                 foreignBelow(n, foreign)});
        foreign = open.back().foreign;
        n = first;
        descended = true;
        break;
      }
    }
    if (descended) continue;
    // Climb to the next node in document order, closing finished elements.
    while (true) {
      if (n == start) return {};
      if (n->nextSibling() != nullptr) {
        n = n->nextSibling();
        break;
      }
      n = open.back().node;
      open.pop_back();
      foreign = open.empty() ? startForeign : open.back().foreign;
      writeEndTag(out, n);
    }
  }
}

namespace {

// About the length of the text below `root` unescaped: a long article's
// text is reserved once instead of being copied at each doubling.
size_t unescapedSize(const Node* root) {
  size_t size = 0;
  for (const Node* n = root->firstChild(); n != nullptr; n = nextInSubtree(n, root)) {
    size += n->data.size();
    if (n->isElement()) {
      size += 2 * n->data.size() + 5;
      for (const Attribute& a : n->attrs) size += a.ns.size() + a.key.size() + a.val.size() + 4;
    }
  }
  return size;
}

}  // namespace

std::expected<std::string, base::Error> renderFragment(const FragmentDoc& doc) {
  const Node* root = fragmentRoot(doc);
  if (root == nullptr) return std::string();
  std::string out;
  const size_t hint = unescapedSize(root);
  out.reserve(hint + hint / 8);  // room for the escapes
  for (const Node* c = root->firstChild(); c != nullptr; c = c->nextSibling()) {
    if (auto r = renderNode(c, out); !r) {
      return std::unexpected(base::wrap(r.error(), "render html fragment"));
    }
  }
  return out;
}

}  // namespace quillo::html
