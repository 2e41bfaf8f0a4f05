/*
 * Cleans a drawn SVG subtree in place for the WeChat editor, in one document-order walk from the
 * root. For each element it either queues the element for removal or drops listed attributes
 * (isDroppedAttribute), rounds geometry values (roundNumbers) and filters style declarations
 * (cleanStyle). The queued elements are removed only after the walk, and sizeToColumn runs last on
 * the root. The helpers keep no state between calls.
 */
#include "diagram/svg_cleaner.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/split.h"
#include "base/utf8.h"

namespace quillo::diagram {
namespace {

// Names are matched ignoring ASCII case; cleanSvg never tests the root itself.
bool isDroppedElement(const html::Node* n) {
  static constexpr std::array<std::string_view, 14> kNames = {
      "style",   "defs",   "marker", "clipPath", "mask",   "linearGradient", "radialGradient",
      "pattern", "filter", "symbol", "use",      "script", "foreignObject",  "image"};
  return std::any_of(kNames.begin(), kNames.end(), [&](std::string_view name) {
    return base::equalsIgnoreAsciiCase(n->data, name);
  });
}

// substr clamps at the end, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Any url(…) reference: in a drawing they all point at ids (markers,
// gradients, clip paths), and nothing else should load.
bool pointsAtId(std::string_view value) {
  return base::asciiLower(value).find("url(") != std::string::npos;
}

// Keys are compared exactly, case included; the style attribute is exempt from the url( test
// because cleanStyle drops only its offending declarations and keeps the rest.
bool isDroppedAttribute(const html::Attribute& a) {
  if (a.ns == "xmlns" || a.key == "xmlns" || startsWith(a.key, "xmlns:")) return true;
  static constexpr std::array<std::string_view, 11> kKeys = {"id",
                                                             "class",
                                                             "clip-path",
                                                             "mask",
                                                             "filter",
                                                             "marker-start",
                                                             "marker-mid",
                                                             "marker-end",
                                                             "transform-origin",
                                                             "aria-labelledby",
                                                             "aria-describedby"};
  if (std::find(kKeys.begin(), kKeys.end(), a.key) != kKeys.end()) return true;
  if (startsWith(a.key, "data-")) return true;
  return a.key != "style" && pointsAtId(a.val);
}

// The declarations of a style attribute, without the ones that point at an
// id or name a property the editor cannot keep, and without those of
// `alsoDrop`.
std::string cleanStyle(std::string_view style, const std::vector<std::string_view>& alsoDrop) {
  std::string out;
  // A declaration without a colon gets npos from find, so its whole trimmed text serves as the
  // property; alsoDrop entries must be lowercase to match. Example: " fill:red; marker-end:url(#a)
  // ;" gives "fill:red".
  for (std::string_view decl : base::splitOn(style, ';')) {
    decl = base::trimSpace(decl);
    if (decl.empty()) continue;
    size_t colon = decl.find(':');
    std::string property = base::asciiLower(base::trimSpace(decl.substr(0, colon)));
    if (pointsAtId(decl) || startsWith(property, "marker") || property == "clip-path" ||
        property == "mask" || property == "filter" ||
        std::find(alsoDrop.begin(), alsoDrop.end(), property) != alsoDrop.end()) {
      continue;
    }
    if (!out.empty()) out += ';';
    out += decl;
  }
  return out;
}

// Tokens are views into `text` and are valid only while it lives; "0,0 100 50" gives four tokens.
std::vector<std::string_view> numbers(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t' ||
                               text[i] == '\n' || text[i] == '\r')) {
      ++i;
    }
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != ',' && text[i] != '\t' &&
           text[i] != '\n' && text[i] != '\r') {
      ++i;
    }
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// The whole token must parse as a number above zero, so "100px", "100%", "0" and "-5" all fail.
bool isPositiveNumber(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value > 0;
}

// Attributes made of coordinates, written by the drawing library with
// up to 17 digits: a thousandth of a pixel is finer than any screen shows.
bool isGeometry(const html::Attribute& a) {
  static constexpr std::array<std::string_view, 16> kKeys = {
      "d",  "points", "transform", "x", "y",  "x1", "y1",    "x2",
      "y2", "cx",     "cy",        "r", "rx", "ry", "width", "height"};
  return a.ns.empty() && std::find(kKeys.begin(), kKeys.end(), a.key) != kKeys.end();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// `text` with every number of more than three decimals rounded to three,
// trailing zeros dropped. Everything else, exponents included, stays.
std::string roundNumbers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  // A number starts at a digit, or at a '.' followed by a digit; a sign is copied as an ordinary
  // character, which the "-0" case below relies on.
  while (i < text.size()) {
    if (!isDigit(text[i]) && !(text[i] == '.' && i + 1 < text.size() && isDigit(text[i + 1]))) {
      out += text[i++];
      continue;
    }
    size_t start = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    size_t decimals = 0;
    if (i < text.size() && text[i] == '.') {
      ++i;
      while (i < text.size() && isDigit(text[i])) ++i, ++decimals;
    }
    std::string_view number = text.substr(start, i - start);
    bool exponent = i < text.size() && (text[i] == 'e' || text[i] == 'E');
    // Worked examples: "12.34567" becomes "12.346", "1.50001" becomes "1.5" and "0.00004" becomes
    // "0". "2.5" has only one decimal and is left as it is.
    if (decimals <= 3 || exponent) {
      out += number;
      continue;
    }
    double value = 0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    std::string_view rounded(buffer, ec == std::errc() ? static_cast<size_t>(end - buffer) : 0);
    while (!rounded.empty() && rounded.back() == '0') rounded.remove_suffix(1);
    if (!rounded.empty() && rounded.back() == '.') rounded.remove_suffix(1);
    // Trailing zeros stop at the '.', so "10.000" becomes "10." and then "10", never "1".
    if (rounded.empty()) rounded = "0";
    // "-0.0001" rounds to "0": its sign, already written, must go, and
    // where it parted two numbers ("10-0.0001") a space parts them instead.
    if (rounded == "0" && !out.empty() && out.back() == '-') {
      out.pop_back();
      if (!out.empty() && (isDigit(out.back()) || out.back() == '.')) out += ' ';
    }
    out += rounded;
  }
  return out;
}

// Width and height are copied into a viewBox only when both are plain positive numbers, so "100%"
// or "50px" leave a missing viewBox missing. The viewBox is then read again, whether it was made
// here or already present.
void sizeToColumn(html::Node* svg) {
  std::vector<std::string_view> box = numbers(html::getAttr(svg, "viewBox"));
  if (box.size() != 4 || !isPositiveNumber(box[2]) || !isPositiveNumber(box[3])) {
    std::string width(html::getAttr(svg, "width"));
    std::string height(html::getAttr(svg, "height"));
    if (isPositiveNumber(width) && isPositiveNumber(height)) {
      html::setAttr(svg, "viewBox", "0 0 " + width + " " + height);
    }
  }
  box = numbers(html::getAttr(svg, "viewBox"));
  if (box.size() == 4 && isPositiveNumber(box[2]) && isPositiveNumber(box[3])) {
    // Both made before either is set: setting an attribute may move the
    // viewBox text that `box` views.
    std::string width = roundNumbers(box[2]);
    std::string height = roundNumbers(box[3]);
    // Example: viewBox "0 0 640.12345 480" gives width "640.123" and height "480". Without a
    // usable viewBox the width and height attributes are left unchanged.
    html::setAttr(svg, "width", width);
    html::setAttr(svg, "height", height);
  }
  std::string rest =
      cleanStyle(html::getAttr(svg, "style"), {"width", "height", "max-width", "max-height"});
  // Any width, height, max-width or max-height in the root's style is dropped so that the leading
  // sizing declarations are the only ones.
  html::setAttr(svg, "style", "max-width:100%;height:auto" + (rest.empty() ? "" : ";" + rest));
}

}  // namespace

void cleanSvg(html::Node* svg) {
  std::vector<html::Node*> dropped;
  // nextInSubtree is bounded by `svg`, so the walk never leaves the subtree; descendants of
  // dropped elements are still visited and cleaned.
  for (html::Node* n = svg; n != nullptr; n = html::nextInSubtree(n, svg)) {
    if (!n->isElement()) continue;
    if (n != svg && isDroppedElement(n)) {
      dropped.push_back(n);
      continue;
    }
    // Attributes are dropped before rounding, so only kept geometry is rewritten.
    std::erase_if(n->attrs, isDroppedAttribute);
    for (html::Attribute& a : n->attrs) {
      if (isGeometry(a)) a.val = roundNumbers(a.val);
    }
    if (html::hasAttr(n, "style")) {
      std::string style = cleanStyle(html::getAttr(n, "style"), {});
      // A style that loses every declaration is removed instead of being left empty.
      if (style.empty()) {
        std::erase_if(n->attrs, [](const html::Attribute& a) { return a.key == "style"; });
      } else {
        html::setAttr(n, "style", style);
      }
    }
  }
  // Removed after the walk, which still visits their (ignored) content.
  for (html::Node* n : dropped) {
    if (n->parent() != nullptr) html::removeChild(n->parent(), n);
  }
  // Runs after the walk, so it reads the root's style as already cleaned and puts its sizing
  // declarations in front.
  sizeToColumn(svg);
}

}  // namespace quillo::diagram
