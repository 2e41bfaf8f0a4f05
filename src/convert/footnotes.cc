#include "convert/footnotes.h"

#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "html/selector.h"

namespace quillo::convert {

namespace {

struct Footnote {
  int num;
  std::string text;
  std::string href;
};

constexpr std::string_view kSeparatorStyle =
    "border: none; border-top: 1px solid #e5e5e5; margin: 32px 0 16px";
constexpr std::string_view kHeadingText = "参考链接";
// The reference block is set in the theme's secondary text colour
// (`text_light`), which stays readable on the theme's own page; a fixed light
// grey is too faint on white and on tinted pages, and invisible on dark ones.
constexpr std::string_view kReferenceColorKey = "text_light";
constexpr std::string_view kReferenceColorFallback = "#666666";

std::string headingStyle(std::string_view color) {
  return "font-size: 13px; color: " + std::string(color) + "; margin-bottom: 8px; font-weight: 700";
}

std::string referenceStyle(std::string_view color) {
  return "font-size: 12px; color: " + std::string(color) + "; margin: 2px 0; word-break: break-all";
}

// The text content of every link, in one walk of the tree. Each link's text
// is taken before any link is replaced: replacing a link only detaches it,
// and a link's own subtree changes only when a link inside it is replaced,
// which comes later in document order. Links nest only inside SVG or MathML,
// where every nested link repeats the text of the ones inside it; that
// repetition is bounded.
std::expected<std::vector<std::string>, base::Error> linkTexts(
    const html::Node* root, const std::vector<html::Node*>& links) {
  std::unordered_map<const html::Node*, size_t> index;
  for (size_t i = 0; i < links.size(); ++i) index.emplace(links[i], i);
  std::vector<std::string> texts(links.size());
  std::vector<size_t> open;  // links enclosing the current node
  size_t total = 0;
  const html::Node* n = root->firstChild();
  while (n != nullptr) {
    if (n->isText()) {
      total += open.size() * n->data.size();
      if (total > kMaxReferenceTextBytes) {
        return std::unexpected(base::errorf(
            "convert links to footnotes: link texts exceed %zu bytes", kMaxReferenceTextBytes));
      }
      for (size_t i : open) texts[i] += n->data;
    }
    auto entered = index.find(n);
    if (n->firstChild() != nullptr) {
      if (entered != index.end()) open.push_back(entered->second);
      n = n->firstChild();
      continue;
    }
    while (n != root && n->nextSibling() == nullptr) {
      n = n->parent();
      if (!open.empty() && links[open.back()] == n) open.pop_back();
    }
    if (n == root) break;
    n = n->nextSibling();
  }
  return texts;
}

// The images below `link` and the text around them, in document order; a
// text run between two images is one new text node.
std::vector<html::Node*> textAndImages(html::FragmentDoc& doc, html::Node* link) {
  std::vector<html::Node*> pieces;
  std::string run;
  for (html::Node* n = html::nextInSubtree(link, link); n != nullptr;
       n = html::nextInSubtree(n, link)) {
    if (n->isText()) {
      run += n->data;
    } else if (n->isElement("img") && n->ns.empty()) {
      if (!run.empty()) pieces.push_back(html::textNode(doc, run));
      run.clear();
      pieces.push_back(n);
    }
  }
  if (!run.empty()) pieces.push_back(html::textNode(doc, run));
  return pieces;
}

bool holdsImage(const html::Node* link) {
  for (const html::Node* n = html::nextInSubtree(link, link); n != nullptr;
       n = html::nextInSubtree(n, link)) {
    if (n->isElement("img") && n->ns.empty()) return true;
  }
  return false;
}

}  // namespace

std::expected<void, base::Error> convertLinksToFootnotes(html::FragmentDoc& doc,
                                                         const theme::Theme& theme) {
  std::vector<html::Node*> links;
  for (html::Node* link : html::find(doc, "a")) {
    const html::Attribute* href = html::findAttr(link, "href");
    if (href != nullptr && !href->val.empty() && !href->val.starts_with('#')) {
      links.push_back(link);
    }
  }
  if (links.empty()) return {};
  auto texts = linkTexts(html::fragmentRoot(doc), links);
  if (!texts) return std::unexpected(texts.error());

  const std::string primary = theme.Color("primary", "#2563eb");
  const std::string markerStyle = "color: " + primary + "; font-size: 12px";
  std::vector<Footnote> notes;
  for (size_t i = 0; i < links.size(); ++i) {
    html::Node* link = links[i];
    html::Node* parent = link->parent();
    if (parent == nullptr) continue;  // found nodes lie below the root; kept for safety
    Footnote note{static_cast<int>(notes.size()) + 1, std::move((*texts)[i]),
                  std::string(html::getAttr(link, "href"))};
    // Built from the outside in, so that every insertion is of a leaf: the
    // tree checks a non-leaf insertion against all ancestors. A linked image
    // (a badge, a banner) is content of its own and stays in the article.
    if (holdsImage(link)) {
      for (html::Node* piece : textAndImages(doc, link)) {
        if (piece->parent() != nullptr) html::removeChild(piece->parent(), piece);
        html::insertBefore(parent, piece, link);
      }
    } else {
      html::insertBefore(parent, html::textNode(doc, note.text), link);
    }
    html::Node* sup = html::newElement(doc, "sup");
    html::insertBefore(parent, sup, link);
    html::Node* marker = html::newStyledElement(doc, "span", markerStyle);
    html::appendChild(sup, marker);
    html::appendChild(marker, html::textNode(doc, base::format("[%d]", note.num)));
    html::removeChild(parent, link);
    notes.push_back(std::move(note));
  }

  html::Node* root = html::fragmentRoot(doc);
  html::appendChild(root, html::newStyledElement(doc, "hr", kSeparatorStyle));
  const std::string muted = theme.Color(kReferenceColorKey, kReferenceColorFallback);
  html::Node* heading = html::newStyledElement(doc, "p", headingStyle(muted));
  html::appendChild(root, heading);
  html::appendChild(heading, html::textNode(doc, kHeadingText));
  for (const Footnote& note : notes) {
    html::Node* line = html::newStyledElement(doc, "p", referenceStyle(muted));
    html::appendChild(root, line);
    // Concatenated rather than formatted: text and target are arbitrary bytes.
    std::string text = "[" + std::to_string(note.num) + "] " + note.text + ": " + note.href;
    html::appendChild(line, html::textNode(doc, text));
  }
  return {};
}

std::expected<std::string, base::Error> convertLinksToFootnotes(std::string_view html,
                                                                const theme::Theme& theme) {
  auto doc = html::newFragmentDoc(html);
  if (!doc) return std::unexpected(doc.error());
  if (auto converted = convertLinksToFootnotes(*doc, theme); !converted) {
    return std::unexpected(converted.error());
  }
  return html::renderFragment(*doc);
}

}  // namespace quillo::convert
