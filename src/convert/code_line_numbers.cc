/*
 * Adds a line number span to the front of each flex row inside a `pre`, and lets later stages
 * recognise those spans through isLineNumber.
 */
#include "convert/code_line_numbers.h"

#include <string>
#include <vector>

#include "html/selector.h"

namespace quillo::convert {

namespace {

// Only direct children of the `pre` are rows, and the style must begin with exactly
// "display:flex", with no space after the colon.
bool isLineRow(const html::Node* n) {
  return n->isElement("span") && html::getAttr(n, "style").starts_with("display:flex");
}

}  // namespace

bool isLineNumber(const html::Node* n) {
  const html::Node* row = n->parent();
  // The span must also be its row's first child; anything later in the row is code.
  return n->isElement("span") && row != nullptr && isLineRow(row) && row->firstChild() == n &&
         html::getAttr(n, "style").find("user-select:none") != std::string_view::npos;
}

void numberCodeLines(html::FragmentDoc& doc, const theme::Theme& theme) {
  (void)theme;  // the gutter's colour is fitted to each block later
  for (html::Node* pre : html::find(doc, "pre")) {
    std::vector<html::Node*> rows;
    for (html::Node* c = pre->firstChild(); c != nullptr; c = c->nextSibling()) {
      if (isLineRow(c)) rows.push_back(c);
    }
    if (rows.empty()) continue;
    // The gutter width in `ch` is the digit count of the last number. For example, 120 rows gives
    // "120", which is 3 characters, so the width is 3ch.
    const std::string digits = std::to_string(std::to_string(rows.size()).size());
    const std::string style = "color:#8b949e;flex-shrink:0;width:" + digits +
                              "ch;margin-right:12px;text-align:right;user-select:none;"
                              "-webkit-user-select:none";
    for (size_t i = 0; i < rows.size(); ++i) {
      html::Node* number = html::newStyledElement(doc, "span", style);
      html::appendChild(number, html::textNode(doc, std::to_string(i + 1)));
      // Inserted before the row's current first child, so the number comes first even in a row
      // that is empty.
      html::insertBefore(rows[i], number, rows[i]->firstChild());
    }
  }
}

}  // namespace quillo::convert
