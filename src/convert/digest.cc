#include "convert/digest.h"

#include <re2/re2.h>

#include <algorithm>
#include <iterator>

#include "base/utf8.h"
#include "convert/captions.h"
#include "convert/code_line_numbers.h"
#include "convert/code_window.h"
#include "convert/lists.h"

namespace quillo::convert {
namespace {

// Their text is source (a script, a style sheet) or is never shown.
bool hidesText(const html::Node* n) {
  return n->isElement() && (n->data == "script" || n->data == "style" || n->isElement("template") ||
                            n->isElement("noscript"));
}

// Elements a reader reads as a block of their own, or as a break in the line.
bool isBlock(const html::Node* n) {
  static constexpr std::string_view kBlocks[] = {
      "address", "article", "aside", "blockquote", "br",      "caption", "dd",    "details",
      "div",     "dl",      "dt",    "figcaption", "figure",  "footer",  "h1",    "h2",
      "h3",      "h4",      "h5",    "h6",         "header",  "hr",      "li",    "main",
      "nav",     "ol",      "p",     "pre",        "section", "summary", "table", "tbody",
      "td",      "tfoot",   "th",    "thead",      "tr",      "ul"};
  return n->isElement() && n->ns.empty() &&
         std::find(std::begin(kBlocks), std::end(kBlocks), n->data) != std::end(kBlocks);
}

// The headings of a block of links, of notes, and of both.
constexpr std::string_view kReferenceHeadings[] = {"参考链接", "注释", "注释与参考链接"};

bool isReferenceHeading(std::string_view text) {
  for (std::string_view heading : kReferenceHeadings) {
    if (text == heading) return true;
  }
  return false;
}

// "[n]" or, with `more`, "[n] " followed by anything.
bool isReferenceNumber(std::string_view text, bool more) {
  if (!text.starts_with('[')) return false;
  size_t i = 1;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == 1 || i >= text.size() || text[i] != ']') return false;
  return more ? text.substr(i + 1).starts_with(' ') : i + 1 == text.size();
}

bool isFootnoteMarker(const html::Node* n) {
  return n->isElement("sup") && isReferenceNumber(html::textContent(n), false);
}

// The top-level nodes of the reference block starting at `n`, or 0.
size_t referenceBlockLength(const html::Node* n) {
  if (!n->isElement("hr")) return 0;
  const html::Node* heading = n->nextSibling();
  if (heading == nullptr || !heading->isElement("p") ||
      !isReferenceHeading(html::textContent(heading))) {
    return 0;
  }
  size_t length = 2;
  for (const html::Node* line = heading->nextSibling();
       line != nullptr && line->isElement("p") && isReferenceNumber(html::textContent(line), true);
       line = line->nextSibling()) {
    ++length;
  }
  return length;
}

// Appends the text of `top` and its subtree, leaving out the subtrees
// `leftOut` names, with a space on both sides of every block when
// `separateBlocks`.
// Walks without recursion: parsed trees may nest deeper than the stack.
template <class LeftOut>
void appendText(const html::Node* top, std::string& out, LeftOut leftOut, bool separateBlocks) {
  auto edge = [&](const html::Node* n) {
    if (separateBlocks && isBlock(n)) out += ' ';
  };
  const html::Node* n = top;
  for (;;) {
    if (n->isText()) {
      out += n->data;
    } else if (n->isElement() && n->ns == "svg" && n->data == "svg") {
      // A drawing reads as its label (a formula's TeX), not as its shapes.
      out += html::getAttr(n, "aria-label");
    } else if (n->isElement() && !leftOut(n)) {
      edge(n);
      if (n->firstChild() != nullptr) {
        n = n->firstChild();
        continue;
      }
      edge(n);
    }
    while (n != top && n->nextSibling() == nullptr) {
      n = n->parent();
      edge(n);
    }
    if (n == top) return;
    n = n->nextSibling();
  }
}

void appendDigestText(const html::Node* parent, const html::Node* page, std::string& out) {
  auto leftOut = [](const html::Node* n) {
    return hidesText(n) || isFootnoteMarker(n) || isListMarker(n) || isImageCaption(n) ||
           isLineNumber(n) || isCodeWindowBar(n);
  };
  size_t skipTopLevel = 0;
  for (const html::Node* top = parent->firstChild(); top != nullptr; top = top->nextSibling()) {
    if (top == page) {
      appendDigestText(page, nullptr, out);
      continue;
    }
    if (skipTopLevel == 0) skipTopLevel = referenceBlockLength(top);
    if (skipTopLevel > 0) {
      --skipTopLevel;
      continue;
    }
    appendText(top, out, leftOut, true);
  }
}

}  // namespace

std::string visibleText(const html::Node* root) {
  std::string text;
  for (const html::Node* top = root->firstChild(); top != nullptr; top = top->nextSibling()) {
    appendText(top, text, hidesText, false);
  }
  return text;
}

std::string htmlToPlainText(std::string_view html) {
  auto doc = html::newFragmentDoc(html);
  if (!doc) return "";
  const html::Node* root = html::fragmentRoot(*doc);
  return root == nullptr ? "" : visibleText(root);
}

std::string digestText(const html::Node* root, const html::Node* page) {
  std::string text;
  if (root != nullptr) appendDigestText(root, page, text);
  return text;
}

std::string digestOfPlainText(std::string text, size_t maxBytes) {
  // "\s" is ASCII white space only: ideographic spaces inside the text stay.
  static const RE2 kSpaceRun("\\s+");
  RE2::GlobalReplace(&text, kSpaceRun, " ");
  text = std::string(base::trimSpace(text));
  if (text.size() <= maxBytes) return text;

  size_t cut = maxBytes >= 3 ? maxBytes - 3 : 0;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text + "...";
}

}  // namespace quillo::convert
