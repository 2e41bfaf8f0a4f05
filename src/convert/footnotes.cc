#include "convert/footnotes.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/ascii.h"
#include "base/error.h"
#include "base/utf8.h"
#include "html/selector.h"
#include "theme/colors.h"

namespace quillo::convert {

namespace {

// The line above the block is drawn as the rule's background, in the
// palette's `rule_bg`, so that dark mode gives it the dark palette's
// `rule_bg` as it gives every background its pair; a border's colour has no
// dark-mode attribute.
constexpr std::string_view kSeparatorColorKey = "rule_bg";
constexpr std::string_view kSeparatorColorFallback = "#e5e5e5";
std::string separatorStyle(const theme::Theme& theme) {
  return "border: none; border-top: none; height: 1px; background: " +
         theme.Color(kSeparatorColorKey, kSeparatorColorFallback) + "; margin: 32px 0 16px";
}
constexpr std::string_view kHeadingText = "参考链接";
constexpr std::string_view kInheritedMarkerStyle = "color: inherit; font-size: 12px";
constexpr std::string_view kNotesHeadingText = "注释";
constexpr std::string_view kNotesAndLinksHeadingText = "注释与参考链接";
// The attributes by which the Markdown writer pairs note references with
// their definitions; they do not outlive this stage.
constexpr std::string_view kNoteReference = "data-note-ref";
constexpr std::string_view kNoteDefinition = "data-note-def";
// The reference block is set in the theme's secondary text colour
// (`text_light`), which stays readable on the theme's own page; a fixed light
// grey is too faint on white and on tinted pages, and invisible on dark ones.
constexpr std::string_view kReferenceColorKey = "text_light";
constexpr std::string_view kReferenceColorFallback = "#666666";

std::string headingStyle(std::string_view color) {
  return "font-size: 13px; color: " + std::string(color) +
         "; margin-bottom: 8px; font-weight: 700; text-align: left";
}

std::string referenceStyle(std::string_view color) {
  return "font-size: 12px; color: " + std::string(color) +
         "; margin: 2px 0; word-break: break-all; text-align: left";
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

bool isConvertibleLink(const html::Node* n) {
  // Links inside SVG count too: they are links all the same.
  if (!n->isElement() || n->data != "a") return false;
  const html::Attribute* href = html::findAttr(n, "href");
  return href != nullptr && !href->val.empty() && !href->val.starts_with('#');
}

// A link that runs code or carries a document of its own instead of leading
// somewhere. Read as a browser reads a URL: tabs and line breaks anywhere and
// control characters and spaces in front do not count, nor does case.
bool isScriptingTarget(std::string_view href) {
  std::string scheme;
  for (char c : href) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (scheme.empty() && static_cast<unsigned char>(c) <= 0x20) continue;
    if (c == ':') break;
    scheme += base::toAsciiLower(c);
    if (scheme.size() > 10) return false;
  }
  return scheme == "javascript" || scheme == "vbscript" || scheme == "data";
}

// Such a link keeps its text but loses its target, whether links become
// references or stay: the preview shows it inert and the WeChat editor drops
// it, so an article is better off not carrying it at all.
void dropScriptingTargets(html::Node* root) {
  for (html::Node* n = html::nextInSubtree(root, root); n != nullptr;
       n = html::nextInSubtree(n, root)) {
    if (!n->isElement() || n->data != "a") continue;
    std::erase_if(n->attrs, [](const html::Attribute& a) {
      return a.key == "href" && isScriptingTarget(a.val);
    });
  }
}

bool isForeign(const html::Node* n) { return n != nullptr && n->isElement() && !n->ns.empty(); }

// Puts the children of `n` where it stands, in order, and detaches it.
void unwrap(html::Node* n) {
  html::Node* parent = n->parent();
  while (html::Node* child = n->firstChild()) {
    html::removeChild(n, child);
    html::insertBefore(parent, child, n);
  }
  html::removeChild(parent, n);
}

bool isBlock(const html::Node* n) {
  static constexpr std::string_view kBlocks[] = {
      "p",  "div", "section", "ul", "ol",    "li",    "blockquote", "pre", "h1", "h2", "h3",
      "h4", "h5",  "h6",      "hr", "table", "thead", "tbody",      "tr",  "td", "th", "figure"};
  for (std::string_view tag : kBlocks) {
    if (n->isElement(tag)) return true;
  }
  return false;
}

bool isWhiteSpace(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f") == std::string_view::npos;
}

// White space that only lays out blocks: at the edge of a block or next to
// one, not between two words.
bool isLayoutSpace(const html::Node* text, const html::Node* content) {
  const html::Node* before = text->prevSibling();
  const html::Node* after = text->nextSibling();
  return text->parent() == content || before == nullptr || after == nullptr || isBlock(before) ||
         isBlock(after);
}

// The note definitions the Markdown writer put into the article, detached
// from it, by their note number.
std::map<std::string, html::Node*, std::less<>> takeNoteDefinitions(html::Node* root) {
  std::vector<html::Node*> found;
  for (html::Node* n = html::nextInSubtree(root, root); n != nullptr;
       n = html::nextInSubtree(n, root)) {
    if (n->isElement("section") && html::hasAttr(n, kNoteDefinition)) found.push_back(n);
  }
  std::map<std::string, html::Node*, std::less<>> definitions;
  for (html::Node* definition : found) {
    if (definition->parent() != nullptr) html::removeChild(definition->parent(), definition);
    definitions.emplace(std::string(html::getAttr(definition, kNoteDefinition)), definition);
  }
  return definitions;
}

// One numbered sequence for links and notes, in order of first appearance,
// and the reference block that lists them.
class References {
 public:
  struct Note {
    int num;
    html::Node* content;  // the detached definition
  };
  struct Entry {
    int num;
    std::string text;  // a link's text, or empty for a note
    std::string href;
    const Note* note = nullptr;
  };

  References(html::FragmentDoc& doc, const theme::Theme& theme, bool convertLinks)
      : doc_(doc),
        convertLinks_(convertLinks),
        markerStyle_("color: " + theme.Color("primary", "#2563eb") + "; font-size: 12px"),
        markerRgb_(theme::parseColor(theme.Color("primary", "#2563eb"))),
        mutedColor_(theme.Color(kReferenceColorKey, kReferenceColorFallback)),
        separatorStyle_(separatorStyle(theme)),
        definitions_(takeNoteDefinitions(html::fragmentRoot(doc))) {}

  // Numbers the links and note references below `scope` and puts markers
  // in their place.
  std::expected<void, base::Error> number(html::Node* scope) {
    std::vector<html::Node*> links;
    std::vector<html::Node*> found;
    for (html::Node* n = html::nextInSubtree(scope, scope); n != nullptr;
         n = html::nextInSubtree(n, scope)) {
      if (convertLinks_ && isConvertibleLink(n)) {
        links.push_back(n);
        found.push_back(n);
      } else if (n->isElement("sup") && html::hasAttr(n, kNoteReference)) {
        found.push_back(n);
      }
    }
    auto texts = linkTexts(scope, links);
    if (!texts) return std::unexpected(texts.error());
    size_t link = 0;
    for (html::Node* n : found) {
      if (link < links.size() && links[link] == n) {
        replaceLink(n, std::move((*texts)[link++]));
      } else {
        replaceNoteReference(n);
      }
    }
    return {};
  }

  void appendBlock(html::Node* root) {
    if (entries_.empty()) return;
    bool anyLink = false;
    for (const Entry& entry : entries_) anyLink = anyLink || entry.note == nullptr;
    std::string_view headingText = !anyLink        ? kNotesHeadingText
                                   : notes.empty() ? kHeadingText
                                                   : kNotesAndLinksHeadingText;
    html::appendChild(root, html::newStyledElement(doc_, "hr", separatorStyle_));
    html::Node* heading = html::newStyledElement(doc_, "p", headingStyle(mutedColor_));
    html::appendChild(root, heading);
    html::appendChild(heading, html::textNode(doc_, headingText));
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return a.num < b.num; });
    for (const Entry& entry : entries_) {
      html::Node* line = html::newStyledElement(doc_, "p", referenceStyle(mutedColor_));
      html::appendChild(root, line);
      if (entry.note != nullptr) {
        html::appendChild(line, html::textNode(doc_, "[" + std::to_string(entry.num) + "] "));
        appendInlineContent(line, entry.note->content);
        continue;
      }
      // Concatenated rather than formatted: text and target are arbitrary bytes.
      // A label in Chinese takes the full-width colon Chinese text uses.
      const std::string_view colon = base::endsWithCjkWide(entry.text) ? "\uFF1A" : ": ";
      std::string text =
          "[" + std::to_string(entry.num) + "] " + entry.text + std::string(colon) + entry.href;
      html::appendChild(line, html::textNode(doc_, text));
    }
  }

  // Notes in the order of their numbers; grows while notes are numbered.
  std::deque<Note> notes;

 private:
  html::Node* insertMarker(html::Node* parent, html::Node* before, int num) {
    html::Node* sup = html::newElement(doc_, "sup");
    html::insertBefore(parent, sup, before);
    html::Node* marker = html::newStyledElement(
        doc_, "span", readsOnItsBox(parent) ? markerStyle_ : std::string(kInheritedMarkerStyle));
    html::appendChild(sup, marker);
    html::appendChild(marker, html::textNode(doc_, base::format("[%d]", num)));
    return sup;
  }

  // Whether the marker colour reads on the nearest background that an
  // element around `n` sets itself (a container's box; the theme's
  // backgrounds come later). A box in that very colour (a reply bubble in
  // the theme's primary colour) gets a marker in its own text colour.
  bool readsOnItsBox(const html::Node* n) const {
    if (!markerRgb_) return true;
    for (; n != nullptr; n = n->parent()) {
      if (!n->isElement()) continue;
      if (auto background = theme::backgroundOf(html::getAttr(n, "style"))) {
        return theme::contrastRatio(*markerRgb_, *background) >= 3;
      }
    }
    return true;
  }

  // The outermost SVG or MathML element around the foreign `n` whose parent
  // is HTML: the drawing `n` is part of. Every element climbed past is
  // remembered, so that a drawing full of links is climbed once.
  html::Node* drawingOf(html::Node* n) {
    std::vector<html::Node*> climbed;
    html::Node* drawing = n;
    for (html::Node* at = n;; at = at->parent()) {
      if (auto known = drawings_.find(at); known != drawings_.end()) {
        drawing = known->second;
        break;
      }
      climbed.push_back(at);
      if (!isForeign(at->parent())) {
        drawing = at;
        break;
      }
    }
    for (html::Node* c : climbed) drawings_.emplace(c, drawing);
    return drawing;
  }

  void replaceLink(html::Node* link, std::string text) {
    html::Node* parent = link->parent();
    if (parent == nullptr) return;  // found nodes lie below the scope; kept for safety
    Entry entry{++count_, std::move(text), std::string(html::getAttr(link, "href"))};
    html::Node* drawing = isForeign(link) ? drawingOf(link) : link;
    if (drawing != link) {
      // A link drawn in SVG or MathML (a formula's \href, a diagram's click)
      // keeps what it draws: only the link element goes, which the WeChat
      // editor drops anyway, and an HTML marker inside the drawing would end
      // it early. Its marker follows the drawing, after those of the links
      // before it there.
      unwrap(link);
      auto last = markersAfter_.try_emplace(drawing, drawing).first;
      last->second = insertMarker(drawing->parent(), last->second->nextSibling(), entry.num);
      entries_.push_back(std::move(entry));
      return;
    }
    // Built from the outside in, so that every insertion is of a leaf: the
    // tree checks a non-leaf insertion against all ancestors. A linked image
    // (a badge, a banner) is content of its own and stays in the article.
    if (holdsImage(link)) {
      for (html::Node* piece : textAndImages(doc_, link)) {
        if (piece->parent() != nullptr) html::removeChild(piece->parent(), piece);
        html::insertBefore(parent, piece, link);
      }
    } else {
      html::insertBefore(parent, html::textNode(doc_, entry.text), link);
    }
    insertMarker(parent, link, entry.num);
    html::removeChild(parent, link);
    entries_.push_back(std::move(entry));
  }

  // A note referenced again keeps its first number. A reference whose
  // definition is missing (only raw HTML can write one) stays as it is.
  void replaceNoteReference(html::Node* reference) {
    html::Node* parent = reference->parent();
    if (parent == nullptr) return;
    std::string key(html::getAttr(reference, kNoteReference));
    auto numbered = noteNumbers_.find(key);
    int num = 0;
    if (numbered != noteNumbers_.end()) {
      num = numbered->second;
    } else {
      auto definition = definitions_.find(key);
      if (definition == definitions_.end()) return;
      num = ++count_;
      noteNumbers_.emplace(key, num);
      notes.push_back(Note{num, definition->second});
      entries_.push_back(Entry{num, "", "", &notes.back()});
    }
    insertMarker(parent, reference, num);
    html::removeChild(parent, reference);
  }

  // The inline content of a note's blocks, one line break between blocks.
  void appendInlineContent(html::Node* line, html::Node* content) {
    std::vector<html::Node*> pieces;
    std::vector<bool> breakBefore;
    bool pendingBreak = false;
    for (html::Node* n = html::nextInSubtree(content, content); n != nullptr;
         n = html::nextInSubtree(n, content)) {
      if (isBlock(n)) {
        pendingBreak = !pieces.empty();
        continue;
      }
      html::Node* parent = n->parent();
      if (parent != content && !isBlock(parent)) continue;  // moves with its parent
      if (n->isText() && isWhiteSpace(n->data) && isLayoutSpace(n, content)) continue;
      pieces.push_back(n);
      breakBefore.push_back(pendingBreak);
      pendingBreak = false;
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (breakBefore[i]) html::appendChild(line, html::newElement(doc_, "br"));
      html::removeChild(pieces[i]->parent(), pieces[i]);
      html::appendChild(line, pieces[i]);
    }
  }

  html::FragmentDoc& doc_;
  bool convertLinks_;
  std::string markerStyle_;
  std::optional<theme::Rgb> markerRgb_;
  std::string mutedColor_;
  std::string separatorStyle_;
  std::map<std::string, html::Node*, std::less<>> definitions_;
  std::map<std::string, int, std::less<>> noteNumbers_;
  std::unordered_map<const html::Node*, html::Node*> drawings_;
  // The last marker placed after each drawing; the drawing itself at first.
  std::unordered_map<const html::Node*, html::Node*> markersAfter_;
  std::vector<Entry> entries_;
  int count_ = 0;
};
}  // namespace

std::expected<void, base::Error> convertLinksToFootnotes(html::FragmentDoc& doc,
                                                         const theme::Theme& theme,
                                                         bool convertLinks) {
  html::Node* root = html::fragmentRoot(doc);
  if (root == nullptr) return {};
  dropScriptingTargets(root);
  References refs(doc, theme, convertLinks);
  // Every link text of the article is read before anything changes.
  if (auto found = refs.number(root); !found) return std::unexpected(found.error());
  // The notes, in the order of their numbers; a note's own links and notes
  // are numbered after everything before it.
  for (size_t i = 0; i < refs.notes.size(); ++i) {
    if (auto found = refs.number(refs.notes[i].content); !found) {
      return std::unexpected(found.error());
    }
  }
  refs.appendBlock(root);
  return {};
}

}  // namespace quillo::convert
