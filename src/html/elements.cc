/*
 * Answers questions about elements from one flag table. Each predicate passes its wanted bits to
 * has(), which tests them against the tag's flags; the flags are found through a hash map built
 * once from the sorted kElements array. Tags absent from the table have no flags, so every flag
 * predicate is false for them. The integration-point checks look at namespace, name and, for
 * annotation-xml, the encoding attribute. resetsInsertionMode keeps a separate list of names.
 */
#include "html/elements.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "base/ascii.h"

namespace quillo::html {

namespace {

// One bit per rule, and a tag's flags are the OR of its rules. Nine bits are used, so uint16_t
// leaves room for seven more.
enum : uint16_t {
  kVoid = 1 << 0,
  kParsedEmpty = 1 << 1,  // no content once parsed, though not void
  kRawText = 1 << 2,
  kTextToEndTag = 1 << 3,
  kLeadingLineFeed = 1 << 4,
  kHeading = 1 << 5,
  kSpecial = 1 << 6,
  kScopeBoundary = 1 << 7,
  kClosesParagraph = 1 << 8,
};

struct ElementRule {
  std::string_view tag;
  uint16_t flags;
};

// Headings are also special and also close a paragraph, so h1 to h6 share this combination.
constexpr uint16_t kHeadingFlags = kHeading | kSpecial | kClosesParagraph;

// Sorted by tag, for binary search. Elements with none of these rules are
// left out.
constexpr ElementRule kElements[] = {
    {"address", kClosesParagraph},
    {"applet", kSpecial | kScopeBoundary},
    {"area", kVoid},
    {"article", kSpecial | kClosesParagraph},
    {"aside", kSpecial | kClosesParagraph},
    {"base", kVoid},
    {"blockquote", kSpecial | kClosesParagraph},
    {"body", kSpecial},
    {"br", kVoid},
    {"button", kSpecial | kScopeBoundary},
    {"caption", kSpecial | kScopeBoundary},
    {"center", kSpecial | kClosesParagraph},
    {"col", kVoid},
    {"colgroup", kSpecial},
    {"dd", kClosesParagraph},
    {"details", kSpecial | kClosesParagraph},
    {"dialog", kClosesParagraph},
    {"dir", kSpecial | kClosesParagraph},
    {"div", kClosesParagraph},
    {"dl", kSpecial | kClosesParagraph},
    {"dt", kClosesParagraph},
    {"embed", kVoid},
    {"fieldset", kSpecial | kClosesParagraph},
    {"figcaption", kSpecial | kClosesParagraph},
    {"figure", kSpecial | kClosesParagraph},
    {"footer", kSpecial | kClosesParagraph},
    {"form", kSpecial | kClosesParagraph},
    {"frame", kParsedEmpty},
    {"frameset", kSpecial},
    {"h1", kHeadingFlags},
    {"h2", kHeadingFlags},
    {"h3", kHeadingFlags},
    {"h4", kHeadingFlags},
    {"h5", kHeadingFlags},
    {"h6", kHeadingFlags},
    {"head", kSpecial},
    {"header", kSpecial | kClosesParagraph},
    {"hgroup", kSpecial | kClosesParagraph},
    {"hr", kVoid},
    {"html", kSpecial | kScopeBoundary},
    {"iframe", kSpecial | kRawText | kTextToEndTag},
    {"image", kParsedEmpty},
    {"img", kVoid},
    {"input", kVoid},
    {"keygen", kVoid},
    {"li", kClosesParagraph},
    {"link", kVoid},
    {"listing", kSpecial | kClosesParagraph | kLeadingLineFeed},
    {"main", kSpecial | kClosesParagraph},
    {"marquee", kSpecial | kScopeBoundary},
    {"menu", kSpecial | kClosesParagraph},
    {"menuitem", kParsedEmpty},
    {"meta", kVoid},
    {"nav", kSpecial | kClosesParagraph},
    {"noembed", kRawText | kTextToEndTag},
    {"noframes", kRawText | kTextToEndTag},
    {"noscript", kRawText | kTextToEndTag},
    {"object", kSpecial | kScopeBoundary},
    {"ol", kSpecial | kClosesParagraph},
    {"p", kClosesParagraph},
    {"param", kVoid},
    {"plaintext", kRawText},
    {"pre", kSpecial | kClosesParagraph | kLeadingLineFeed},
    {"script", kRawText | kTextToEndTag},
    {"section", kSpecial | kClosesParagraph},
    {"select", kSpecial},
    {"source", kVoid},
    {"style", kRawText | kTextToEndTag},
    {"summary", kSpecial | kClosesParagraph},
    {"table", kSpecial | kScopeBoundary | kClosesParagraph},
    {"tbody", kSpecial},
    {"td", kSpecial | kScopeBoundary},
    {"template", kSpecial | kScopeBoundary},
    {"textarea", kTextToEndTag | kLeadingLineFeed},
    {"tfoot", kSpecial},
    {"th", kSpecial | kScopeBoundary},
    {"thead", kSpecial},
    {"title", kTextToEndTag},
    {"tr", kSpecial},
    {"track", kVoid},
    {"ul", kSpecial | kClosesParagraph},
    {"wbr", kVoid},
    {"xmp", kSpecial | kRawText | kTextToEndTag | kClosesParagraph},
};

constexpr bool byTag(const ElementRule& a, const ElementRule& b) { return a.tag < b.tag; }
// Fails the build if an entry is added out of order, keeping the table usable for binary search.
static_assert(std::is_sorted(std::begin(kElements), std::end(kElements), byTag));

// Asked for every element the serialiser writes and the markup estimate
// reads, so a hash lookup rather than a search of string comparisons.
uint16_t flagsOf(std::string_view tag) {
  // Built on the first call; C++ runs the initialiser once even when first calls happen
  // concurrently. The keys are views of kElements' string literals, which live for the whole
  // program.
  static const std::unordered_map<std::string_view, uint16_t> kByTag = [] {
    std::unordered_map<std::string_view, uint16_t> byTag;
    for (const ElementRule& rule : kElements) byTag.emplace(rule.tag, rule.flags);
    return byTag;
  }();
  auto it = kByTag.find(tag);
  // Lookup is exact and case-sensitive: an unknown tag, or a tag that is not lower case, gives 0.
  return it != kByTag.end() ? it->second : 0;
}

// True when the tag has any of the given bits. For example, isParsedEmpty passes kVoid |
// kParsedEmpty, so both "br" (kVoid) and "frame" (kParsedEmpty) give true.
bool has(std::string_view tag, uint16_t flags) { return (flagsOf(tag) & flags) != 0; }

}  // namespace

bool isVoidElement(std::string_view tag) { return has(tag, kVoid); }
bool isParsedEmpty(std::string_view tag) { return has(tag, kVoid | kParsedEmpty); }
bool isRawTextElement(std::string_view tag) { return has(tag, kRawText); }
// plaintext has kRawText without kTextToEndTag, so isRawTextElement is true for it and this is
// false. textarea and title are the reverse.
bool readsTextToEndTag(std::string_view tag) { return has(tag, kTextToEndTag); }
bool dropsLeadingLineFeed(std::string_view tag) { return has(tag, kLeadingLineFeed); }
bool isHeading(std::string_view tag) { return has(tag, kHeading); }
bool isSpecialElement(std::string_view tag) { return has(tag, kSpecial); }
bool isScopeBoundary(std::string_view tag) { return has(tag, kScopeBoundary); }
bool closesParagraph(std::string_view tag) { return has(tag, kClosesParagraph); }

bool isHtmlIntegrationPoint(const Node* n) {
  // The SVG names are compared exactly, camel case included.
  if (!n->isElement()) return false;
  if (n->ns == "svg") {
    return n->data == "foreignObject" || n->data == "desc" || n->data == "title";
  }
  if (n->ns == "math" && n->data == "annotation-xml") {
    // The encoding is compared ignoring ASCII case, so "TEXT/HTML" counts; any other value gives
    // false.
    std::string_view encoding = getAttr(n, "encoding");
    return base::equalsIgnoreAsciiCase(encoding, "text/html") ||
           base::equalsIgnoreAsciiCase(encoding, "application/xhtml+xml");
  }
  return false;
}

bool isMathTextIntegrationPoint(const Node* n) {
  // Only MathML elements qualify, so an HTML element named mi is not a text integration point.
  if (!n->isElement() || n->ns != "math") return false;
  const std::string& tag = n->data;
  return tag == "mi" || tag == "mo" || tag == "mn" || tag == "ms" || tag == "mtext";
}

bool resetsInsertionMode(std::string_view tag) {
  // With fifteen names, a linear search is enough. The match is exact and case-sensitive.
  static constexpr std::string_view kNames[] = {
      "body",  "caption", "colgroup", "frameset", "head", "html",  "select", "table",
      "tbody", "td",      "template", "tfoot",    "th",   "thead", "tr"};
  return std::find(std::begin(kNames), std::end(kNames), tag) != std::end(kNames);
}

bool readsAsHtmlBelow(const Node* parent, std::string_view tag) {
  // An HTML integration point reads every start tag as HTML, so the tag is not looked at here.
  if (isHtmlIntegrationPoint(parent)) return true;
  // For example, below mtext "b" reads as HTML but "mglyph" stays MathML. Below any other foreign
  // parent the result is false.
  return isMathTextIntegrationPoint(parent) && tag != "mglyph" && tag != "malignmark";
}

}  // namespace quillo::html
