/*
 * Adds the theme's text colour to paragraphs, line wrapping to pre blocks, and a scrolling section
 * around each table. extendStyle handles the first two, and inScrollBox keeps a table from being
 * boxed twice.
 */
#include "convert/wechat_fixes.h"

#include "html/selector.h"

namespace quillo::convert {

namespace {

// Adds `addition` to the element's style unless the style already mentions
// `covered` (a plain substring test, as cheap as the editor's own check).
void extendStyle(html::Node* element, std::string_view covered, std::string_view addition) {
  std::string_view style = html::getAttr(element, "style");
  // The test is a plain substring match, so a style holding "background-color" already counts as
  // covering "color".
  if (style.find(covered) != std::string_view::npos) return;
  if (style.empty()) {
    html::setAttr(element, "style", addition);
  } else {
    html::setAttr(element, "style", std::string(style) + "; " + std::string(addition));
  }
}

bool inScrollBox(const html::Node* table) {
  const html::Node* parent = table->parent();
  if (parent == nullptr || !parent->isElement("section") ||
      html::getAttr(parent, "style") != kTableScrollStyle) {
    return false;
  }
  for (const html::Node* c = parent->firstChild(); c != nullptr; c = c->nextSibling()) {
    // Text beside the table is allowed, but any other element beside it means the section is not
    // the table's own box.
    if (c != table && c->isElement()) return false;
  }
  return true;
}

}  // namespace

void applyWeChatFixes(html::FragmentDoc& doc, const theme::Theme& theme) {
  const std::string color = "color: " + theme.Color("text", "#333333");
  for (html::Node* p : html::find(doc, "p")) extendStyle(p, "color", color);
  for (html::Node* pre : html::find(doc, "pre")) extendStyle(pre, "white-space", kPreWrapStyle);
  for (html::Node* table : html::find(doc, "table")) {
    // A table with no parent cannot be replaced in the tree, so it is left as it is.
    if (table->parent() == nullptr || inScrollBox(table)) continue;
    html::Node* box = html::newStyledElement(doc, "section", kTableScrollStyle);
    html::replaceNode(table, box);
    html::appendChild(box, table);
  }
}

}  // namespace quillo::convert
