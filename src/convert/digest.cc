#include "convert/digest.h"

#include <re2/re2.h>

#include "base/utf8.h"
#include "html/fragment.h"

namespace quillo::convert {

std::string htmlToPlainText(std::string_view html) {
  auto doc = html::newFragmentDoc(html);
  if (!doc) return "";
  html::Node* root = html::fragmentRoot(*doc);
  return root == nullptr ? "" : html::textContent(root);
}

namespace {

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

bool isMarker(const html::Node* n) {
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

}  // namespace

std::string htmlToTextWithoutReferences(std::string_view html) {
  auto doc = html::newFragmentDoc(html);
  if (!doc) return "";
  const html::Node* root = html::fragmentRoot(*doc);
  return root == nullptr ? "" : textWithoutReferences(root);
}

std::string textWithoutReferences(const html::Node* root) {
  std::string text;
  size_t skipTopLevel = 0;
  for (const html::Node* top = root->firstChild(); top != nullptr; top = top->nextSibling()) {
    if (skipTopLevel == 0) skipTopLevel = referenceBlockLength(top);
    if (skipTopLevel > 0) {
      --skipTopLevel;
      continue;
    }
    if (top->isText()) text += top->data;
    if (isMarker(top)) continue;
    for (const html::Node* n = html::nextInSubtree(top, top); n != nullptr;) {
      if (isMarker(n)) {
        // Past the marker's subtree.
        const html::Node* next = nullptr;
        for (const html::Node* up = n; up != top && next == nullptr; up = up->parent()) {
          next = up->nextSibling();
        }
        n = next;
        continue;
      }
      if (n->isText()) text += n->data;
      n = html::nextInSubtree(n, top);
    }
  }
  return text;
}

std::string generateDigest(std::string_view html, size_t maxBytes) {
  return digestOfPlainText(htmlToPlainText(html), maxBytes);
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
