#include "convert/formula_svg.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "css/style_attribute.h"

namespace quillo::convert {
namespace {

using html::Node;

// MathJax draws in thousandths of an em, and one ex is 442 of them.
constexpr double kUnitsPerEx = 442;

bool isSvg(const Node* n, std::string_view tag) {
  return n->isElement() && n->ns == "svg" && n->data == tag;
}

bool dropsAttribute(const html::Attribute& a) {
  if (a.key == "id" || a.key == "class" || a.key == "role" || a.key == "focusable" ||
      a.key.starts_with("data-") || a.key.starts_with("aria-")) {
    return true;
  }
  // A character outside MathJax's fonts names no font of its own.
  return a.key == "font-family" && a.val == "undefined";
}

std::optional<double> number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc()) return std::nullopt;
  return value;
}

// "12.5ex" → 12.5.
std::optional<double> exLength(std::string_view text) {
  if (!text.ends_with("ex")) return std::nullopt;
  return number(text.substr(0, text.size() - 2));
}

std::vector<double> numbers(std::string_view text) {
  std::vector<double> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != ',') ++j;
    if (j > i) {
      if (auto v = number(text.substr(i, j - i))) out.push_back(*v);
    }
    i = j;
  }
  return out;
}

std::string fixed(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  std::string text = buffer;
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

Node* findDescendant(Node* root, std::string_view attribute) {
  for (Node* n = html::nextInSubtree(root, root); n != nullptr; n = html::nextInSubtree(n, root)) {
    if (isSvg(n, "svg") && html::hasAttr(n, attribute)) return n;
  }
  return nullptr;
}

Node* group(html::FragmentDoc& doc, std::string_view transform) {
  Node* g = doc.makeNode(html::NodeKind::kElement, "g");
  g->ns = "svg";
  if (!transform.empty()) html::setAttr(g, "transform", transform);
  return g;
}

// The sizes of a numbered formula's two drawings, in MathJax's units.
struct Numbered {
  Node* tag = nullptr;  // the tag's own <svg>, not in any tree
  double equationWidth = 0;
  double tagWidth = 0;
  double top = 0;
  double height = 0;
};

// A group holding the drawing's paint, as MathJax's outer group gave it.
Node* paintedGroup(html::FragmentDoc& doc, Node* svg) {
  Node* drawing = group(doc, "");
  Node* outer = svg->firstChild();
  for (const char* a : {"stroke", "fill", "stroke-width"}) {
    if (outer != nullptr && html::hasAttr(outer, a)) html::setAttr(drawing, a, html::getAttr(outer, a));
  }
  return drawing;
}

// A numbered formula: MathJax centres the equation and right-aligns the tag
// with two nested SVGs whose one-unit-wide viewBoxes stretch over a parent
// 100% wide; pasted, that comes out empty or squeezed. Each nested viewBox
// says where its content is: the equation spans 2x+1 units from 0, the tag
// ends at x+1. They become two drawings of fixed size, `svg` the equation
// and a new one the tag, for the page to set the tag at the column's edge.
std::optional<Numbered> splitNumbered(html::FragmentDoc& doc, Node* svg) {
  Node* table = findDescendant(svg, "data-table");
  Node* labels = findDescendant(svg, "data-labels");
  if (table == nullptr || labels == nullptr) return std::nullopt;
  std::vector<double> tableBox = numbers(html::getAttr(table, "viewBox"));
  std::vector<double> labelBox = numbers(html::getAttr(labels, "viewBox"));
  if (tableBox.size() != 4 || labelBox.size() != 4) return std::nullopt;
  Numbered out;
  out.equationWidth = 2 * tableBox[0] + 1;
  out.tagWidth = labelBox[0] + 1;
  out.top = tableBox[1];
  out.height = tableBox[3];

  out.tag = doc.makeNode(html::NodeKind::kElement, "svg");
  out.tag->ns = "svg";
  out.tag->attrs = svg->attrs;
  Node* tagDrawing = paintedGroup(doc, svg);
  html::moveChildren(labels, tagDrawing);
  html::appendChild(out.tag, tagDrawing);

  Node* drawing = paintedGroup(doc, svg);
  html::moveChildren(table, drawing);
  while (Node* child = svg->firstChild()) html::removeChild(svg, child);
  html::appendChild(svg, drawing);
  return out;
}

void dropAttributes(Node* root) {
  for (Node* n = root; n != nullptr; n = html::nextInSubtree(n, root)) {
    if (!n->isElement()) continue;
    std::erase_if(n->attrs, dropsAttribute);
  }
}

// Sizes a drawing in ex through its style, the only sizes that survive the
// editor, and keeps only its drawing attributes.
void finish(Node* svg, std::string_view verticalAlign, std::optional<double> widthEx,
            std::optional<double> heightEx, const std::string& viewBox) {
  dropAttributes(svg);
  std::erase_if(svg->attrs, [](const html::Attribute& a) {
    return a.key == "width" || a.key == "height" || a.key == "viewBox";
  });
  if (!viewBox.empty()) html::setAttr(svg, "viewBox", viewBox);
  std::string newStyle;
  if (!verticalAlign.empty()) newStyle += "vertical-align: " + std::string(verticalAlign) + "; ";
  if (widthEx) newStyle += "width: " + fixed(*widthEx) + "ex; ";
  if (heightEx) newStyle += "height: " + fixed(*heightEx) + "ex; ";
  newStyle += "max-width: none;";
  html::setAttr(svg, "style", newStyle);
}

}  // namespace

Node* cleanFormulaSvg(html::FragmentDoc& doc, Node* svg) {
  std::string style(html::getAttr(svg, "style"));
  std::string verticalAlign(css::styleValue(style, "vertical-align"));
  std::optional<double> widthEx = exLength(html::getAttr(svg, "width"));
  std::optional<double> heightEx = exLength(html::getAttr(svg, "height"));
  std::string viewBox(html::getAttr(svg, "viewBox"));

  if (html::getAttr(svg, "width") == "100%") {
    if (std::optional<Numbered> numbered = splitNumbered(doc, svg)) {
      const std::string top = fixed(numbered->top);
      const std::string height = fixed(numbered->height);
      heightEx = numbered->height / kUnitsPerEx;
      finish(numbered->tag, verticalAlign, numbered->tagWidth / kUnitsPerEx, heightEx,
             "0 " + top + " " + fixed(numbered->tagWidth) + " " + height);
      finish(svg, verticalAlign, numbered->equationWidth / kUnitsPerEx, heightEx,
             "0 " + top + " " + fixed(numbered->equationWidth) + " " + height);
      return numbered->tag;
    }
    widthEx = exLength(css::styleValue(style, "min-width"));
  }
  finish(svg, verticalAlign, widthEx, heightEx, viewBox);
  return nullptr;
}

}  // namespace quillo::convert
