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
// The room between a numbered equation and its tag, in the same units.
constexpr double kTagGap = 1000;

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

// A numbered formula: MathJax centres the equation and right-aligns the tag
// with two nested SVGs whose one-unit-wide viewBoxes stretch over a parent
// 100% wide; pasted, that comes out empty or squeezed. Each nested viewBox
// says where its content is: the equation spans 2x+1 units centred on x+0.5,
// the tag ends at x+1. They are placed side by side in one fixed drawing.
bool rebuildNumbered(html::FragmentDoc& doc, Node* svg, double& width, double& top,
                     double& height) {
  Node* table = findDescendant(svg, "data-table");
  Node* labels = findDescendant(svg, "data-labels");
  if (table == nullptr || labels == nullptr) return false;
  std::vector<double> tableBox = numbers(html::getAttr(table, "viewBox"));
  std::vector<double> labelBox = numbers(html::getAttr(labels, "viewBox"));
  if (tableBox.size() != 4 || labelBox.size() != 4) return false;
  double equationWidth = 2 * tableBox[0] + 1;
  double tagWidth = labelBox[0] + 1;
  width = equationWidth + 2 * (tagWidth + kTagGap);
  top = tableBox[1];
  height = tableBox[3];

  Node* drawing = group(doc, "");
  for (const char* a : {"stroke", "fill", "stroke-width"}) {
    Node* outer = svg->firstChild();
    if (outer != nullptr && html::hasAttr(outer, a)) {
      html::setAttr(drawing, a, html::getAttr(outer, a));
    }
  }
  Node* equation = group(doc, "translate(" + fixed(width / 2 - (tableBox[0] + 0.5)) + ",0)");
  html::moveChildren(table, equation);
  Node* tag = group(doc, "translate(" + fixed(width - tagWidth) + ",0)");
  html::moveChildren(labels, tag);
  html::appendChild(drawing, equation);
  html::appendChild(drawing, tag);
  while (Node* child = svg->firstChild()) html::removeChild(svg, child);
  html::appendChild(svg, drawing);
  return true;
}

void dropAttributes(Node* root) {
  for (Node* n = root; n != nullptr; n = html::nextInSubtree(n, root)) {
    if (!n->isElement()) continue;
    std::erase_if(n->attrs, dropsAttribute);
  }
}

}  // namespace

void cleanFormulaSvg(html::FragmentDoc& doc, Node* svg) {
  std::string style(html::getAttr(svg, "style"));
  std::string verticalAlign(css::styleValue(style, "vertical-align"));
  std::optional<double> widthEx = exLength(html::getAttr(svg, "width"));
  std::optional<double> heightEx = exLength(html::getAttr(svg, "height"));
  std::string viewBox(html::getAttr(svg, "viewBox"));

  if (html::getAttr(svg, "width") == "100%") {
    double width = 0, top = 0, height = 0;
    if (rebuildNumbered(doc, svg, width, top, height)) {
      widthEx = width / kUnitsPerEx;
      heightEx = height / kUnitsPerEx;
      viewBox = fixed(0) + " " + fixed(top) + " " + fixed(width) + " " + fixed(height);
    } else {
      widthEx = exLength(css::styleValue(style, "min-width"));
    }
  }
  dropAttributes(svg);
  std::erase_if(svg->attrs, [](const html::Attribute& a) {
    return a.key == "width" || a.key == "height" || a.key == "viewBox";
  });
  if (!viewBox.empty()) html::setAttr(svg, "viewBox", viewBox);
  std::string newStyle;
  if (!verticalAlign.empty()) newStyle += "vertical-align: " + verticalAlign + "; ";
  if (widthEx) newStyle += "width: " + fixed(*widthEx) + "ex; ";
  if (heightEx) newStyle += "height: " + fixed(*heightEx) + "ex; ";
  newStyle += "max-width: none;";
  html::setAttr(svg, "style", newStyle);
}

}  // namespace quillo::convert
