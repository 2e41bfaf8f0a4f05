#include "convert/lists.h"

#include <optional>
#include <utility>
#include <vector>

#include "html/selector.h"

namespace quillo::convert {

namespace {

constexpr std::string_view kBullet = "\u2022";
// A task item's box, drawn as text: the editor drops `input` elements, and a
// bullet beside a box would be two markers for one item.
constexpr std::string_view kBoxChecked = "\u2611";
constexpr std::string_view kBoxOpen = "\u2610";

bool isBlank(const html::Node* n) {
  return n->isText() && n->data.find_first_not_of(" \t\n\r\f") == std::string::npos;
}

bool isCheckbox(const html::Node* n) {
  if (!n->isElement("input")) return false;
  std::string_view type = html::getAttr(n, "type");
  return type.size() == 8 && (type[0] | 0x20) == 'c' && (type.substr(1) == "heckbox");
}

// Takes the checkbox that opens a task item's content away, with the blank
// after it; returns whether there was one and whether it was ticked.
std::optional<bool> takeCheckbox(html::Node* content) {
  html::Node* first = content->firstChild();
  while (first != nullptr && isBlank(first)) first = first->nextSibling();
  if (first == nullptr || !isCheckbox(first)) return std::nullopt;
  const bool checked = html::hasAttr(first, "checked");
  html::Node* next = first->nextSibling();
  html::removeChild(content, first);
  if (next != nullptr && next->isText()) {
    size_t text = next->data.find_first_not_of(" \t\n\r\f");
    next->data.erase(0, text == std::string::npos ? next->data.size() : text);
  }
  return checked;
}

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
  std::string lastNestedItem;  // the last item of a list inside an item
  std::string marker;
  std::string boxChecked;
  std::string boxOpen;
};

// The text beside a marker may shrink below its longest word (a method name
// in an API index) and breaks such words rather than widen the page.
constexpr std::string_view kContentStyle =
    "flex: 1; min-width: 0; overflow-wrap: break-word; word-break: break-word";

// Replaces `list` by a section holding one flex row per `li` child. `marker`
// gives the marker text of the n-th item (counted from 1).
template <class Marker>
void rebuildList(html::FragmentDoc& doc, html::Node* list, bool nested, const ListStyles& styles,
                 Marker marker) {
  html::Node* section = html::newElement(doc, "section");
  int number = 0;
  html::Node* lastItem = nullptr;
  for (html::Node* child = list->firstChild(); child != nullptr; child = child->nextSibling()) {
    if (!child->isElement("li")) continue;
    ++number;
    html::Node* item = html::newStyledElement(doc, "section", styles.item);
    html::Node* content = html::newStyledElement(doc, "span", kContentStyle);
    html::moveChildren(child, content);
    unwrapLeadingParagraph(content);
    html::Node* mark;
    if (std::optional<bool> checked = takeCheckbox(content)) {
      mark = html::newStyledElement(doc, "span", *checked ? styles.boxChecked : styles.boxOpen);
      html::appendChild(mark, html::textNode(doc, *checked ? kBoxChecked : kBoxOpen));
    } else {
      mark = html::newStyledElement(doc, "span", styles.marker);
      html::appendChild(mark, html::textNode(doc, marker(number)));
    }
    html::appendChild(item, mark);
    html::appendChild(item, content);
    html::appendChild(section, item);
    lastItem = item;
  }
  // Inside an item, the outer item's own gap follows the list: a gap of the
  // inner last item as well would double it.
  if (nested && lastItem != nullptr) html::setAttr(lastItem, "style", styles.lastNestedItem);
  html::replaceNode(list, section);
}

bool insideList(const html::Node* list) {
  for (const html::Node* a = list->parent(); a != nullptr; a = a->parent()) {
    if (a->isElement("li")) return true;
  }
  return false;
}

bool isMarkerText(std::string_view text) {
  if (text == kBullet || text == kBoxChecked || text == kBoxOpen) return true;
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
  const std::string textLight = theme.Color("text_light", "#666666");
  // Concatenated, not formatted: a palette text may hold any byte.
  const std::string item = "display: flex; align-items: flex-start; text-align: left; margin-bottom: 8px; color: ";
  const std::string box = "; margin-right: 8px; flex-shrink: 0; line-height: 1.75";
  const ListStyles bullets{
      item + text, item.substr(0, item.find("margin-bottom")) + "margin-bottom: 0; color: " + text,
      "color: " + primary +
          "; margin-right: 8px; flex-shrink: 0; font-size: 18px; line-height: 1.6",
      "color: " + primary + box, "color: " + textLight + box};
  ListStyles numbers = bullets;
  numbers.marker = "color: " + primary +
                   "; margin-right: 8px; flex-shrink: 0; font-weight: 700; line-height: 1.8";
  // Whether a list stands inside an item is read before any edit moves it.
  std::vector<std::pair<html::Node*, bool>> uls, ols;
  for (html::Node* ul : html::find(doc, "ul")) uls.emplace_back(ul, insideList(ul));
  for (html::Node* ol : html::find(doc, "ol")) ols.emplace_back(ol, insideList(ol));
  // The match list is taken before any edit: an inner list that moves into
  // its item's content span is still rebuilt there, after its outer list.
  for (auto [ul, nested] : uls) {
    rebuildList(doc, ul, nested, bullets, [](int) { return std::string(kBullet); });
  }
  for (auto [ol, nested] : ols) {
    rebuildList(doc, ol, nested, numbers, [](int n) { return std::to_string(n) + "."; });
  }
}

}  // namespace quillo::convert
