#include "convert/lists.h"

#include "html/selector.h"

namespace quillo::convert {

namespace {

constexpr std::string_view kBullet = "\u2022";

// A loose item (items separated by blank lines) holds its text in `p`
// elements. A paragraph's block margins would push the text below the marker
// and a task item's checkbox onto a line of its own, so the item's first
// paragraph (after the checkbox, where there is one) gives up its element and
// the item reads like a tight one.
void unwrapLeadingParagraph(html::Node* content) {
  html::Node* first = content->firstChild();
  while (first != nullptr &&
         (first->isElement("input") ||
          (first->isText() && first->data.find_first_not_of(" \t\n\r\f") == std::string::npos))) {
    first = first->nextSibling();
  }
  if (first == nullptr || !first->isElement("p")) return;
  while (html::Node* child = first->firstChild()) {
    html::removeChild(first, child);
    html::insertBefore(content, child, first);
  }
  html::removeChild(content, first);
}

struct ListStyles {
  std::string item;
  std::string marker;
};

// Replaces `list` by a section holding one flex row per `li` child. `marker`
// gives the marker text of the n-th item (counted from 1).
template <class Marker>
void rebuildList(html::FragmentDoc& doc, html::Node* list, const ListStyles& styles,
                 Marker marker) {
  html::Node* section = html::newElement(doc, "section");
  int number = 0;
  for (html::Node* child = list->firstChild(); child != nullptr; child = child->nextSibling()) {
    if (!child->isElement("li")) continue;
    ++number;
    html::Node* item = html::newStyledElement(doc, "section", styles.item);
    html::Node* mark = html::newStyledElement(doc, "span", styles.marker);
    html::appendChild(mark, html::textNode(doc, marker(number)));
    html::Node* content = html::newStyledElement(doc, "span", "flex: 1");
    html::moveChildren(child, content);
    unwrapLeadingParagraph(content);
    html::appendChild(item, mark);
    html::appendChild(item, content);
    html::appendChild(section, item);
  }
  html::replaceNode(list, section);
}

bool isMarkerText(std::string_view text) {
  if (text == kBullet) return true;
  if (text.size() < 2 || !text.ends_with('.')) return false;
  return text.substr(0, text.size() - 1).find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

bool isListMarker(const html::Node* n) {
  // An item is section > span(marker), span(content), inside the list's section.
  const html::Node* item = n->parent();
  const html::Node* content = n->nextSibling();
  return n->isElement("span") && item != nullptr && item->isElement("section") &&
         item->firstChild() == n && content != nullptr && content->isElement("span") &&
         content->nextSibling() == nullptr && item->parent() != nullptr &&
         item->parent()->isElement("section") && isMarkerText(html::textContent(n));
}

void convertListsToSections(html::FragmentDoc& doc, const theme::Theme& theme) {
  const std::string text = theme.Color("text", "#333333");
  const std::string primary = theme.Color("primary", "#2563eb");
  // Concatenated, not formatted: a palette text may hold any byte.
  const std::string item =
      "display: flex; align-items: flex-start; margin-bottom: 8px; color: " + text;
  const ListStyles bullets{
      item, "color: " + primary +
                "; margin-right: 8px; flex-shrink: 0; font-size: 18px; line-height: 1.6"};
  const ListStyles numbers{
      item, "color: " + primary +
                "; margin-right: 8px; flex-shrink: 0; font-weight: 700; line-height: 1.8"};
  // The match list is taken before any edit: an inner list that moves into
  // its item's content span is still rebuilt there, after its outer list.
  for (html::Node* ul : html::find(doc, "ul")) {
    rebuildList(doc, ul, bullets, [](int) { return std::string(kBullet); });
  }
  for (html::Node* ol : html::find(doc, "ol")) {
    rebuildList(doc, ol, numbers, [](int n) { return std::to_string(n) + "."; });
  }
}

}  // namespace quillo::convert
