/*
 * Moves trailing full-width punctuation out of plain strong elements. trailingMarks measures how
 * much of a text's end is marks, and fixCJKBoldPunctuation cuts that tail from the element's last
 * text child and places it in the text just after the element.
 */
#include "convert/bold_punctuation.h"

#include <string>
#include <string_view>

#include "html/selector.h"

namespace quillo::convert {
namespace {

// Each mark is three bytes of UTF-8.
constexpr std::string_view kMarks[] = {"，", "。", "！", "？", "；", "：", "、"};

// Where the run of marks that ends `text` begins.
size_t trailingMarks(std::string_view text) {
  size_t end = text.size();
  // Each pass strips one mark and the loop repeats until no mark matches: "好，。" (9 bytes) gives 6,
  // then 3, and 3 is returned.
  for (bool found = true; found;) {
    found = false;
    for (std::string_view mark : kMarks) {
      if (text.substr(0, end).ends_with(mark)) {
        end -= mark.size();
        found = true;
        break;
      }
    }
  }
  return end;
}

}  // namespace

void fixCJKBoldPunctuation(html::FragmentDoc& doc) {
  for (html::Node* strong : html::find(doc, "strong")) {
    html::Node* last = strong->lastChild();
    if (!strong->attrs.empty() || last == nullptr || !last->isText()) continue;
    const size_t cut = trailingMarks(last->data);
    if (cut == last->data.size()) continue;
    std::string marks = last->data.substr(cut);
    last->data.resize(cut);
    // An emptied text node is removed, so the strong keeps no empty child.
    if (last->data.empty()) html::removeChild(strong, last);
    html::Node* next = strong->nextSibling();
    if (next != nullptr && next->isText()) {
      next->data.insert(0, marks);
    } else {
      html::insertBefore(strong->parent(), html::textNode(doc, marks), next);
    }
  }
}

}  // namespace quillo::convert
