// The fragment round trip, shared by the fuzz harness and the test that
// replays its findings: whatever the parser accepts, serialising it and
// parsing that text again must give the same serialisation. A difference
// means the serializer writes something the parser reads differently.
//
// One difference is by design: comment text is written with "&" and some ">"
// escaped, and parsers do not decode references in comments, so such a
// comment grows on every round trip. Inputs with one are left out.
//
// Left out as well, as a known open fault of the HTML parser library in
// fragment mode: text inside an explicitly closed <form> is placed after it
// ("<form>x</form>" reads as "<form></form>x").
//
// And <plaintext>: it has no end tag, so everything after it, the written
// end tag included, reads back as its text and grows on every round trip.
// Likewise a script whose text opens "<!--": script text is written as it
// stands, and after "<!--<script" the written end tag reads as text.
//
// And an element inside one its start tag would close (a dd in a dt, an h1
// in an h1, ...): content moved out of a table, or out of a misnested
// formatting element, can land there, and no text makes the parser build
// that again.
//
// And an SVG or MathML element named like a table part, select, template or
// a document element: when the parser resets its insertion mode it reads
// the names on its stack without their namespace, so a <math><table> or
// <math><select> switches it to table or select rules, which drop markup
// that follows (a known fault of the parser library; no text avoids it).
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "html/fragment.h"

namespace quillo::fuzz {

namespace detail {

// A comment that grows, a form whose content moves, plaintext, or a script
// with an escaped text.
inline bool hasKnownDifference(const quillo::html::Node* node) {
  for (auto* c = node->firstChild(); c != nullptr; c = c->nextSibling()) {
    if ((c->kind == quillo::html::NodeKind::kComment &&
         c->data.find_first_of("&>") != std::string::npos) ||
        c->isElement("form") || c->isElement("plaintext") ||
        (c->isElement("script") &&
         quillo::html::textContent(c).find("<!--") != std::string::npos)) {
      return true;
    }
    if (hasKnownDifference(c)) return true;
  }
  return false;
}

inline bool isOneOf(const quillo::html::Node* n, std::initializer_list<std::string_view> tags) {
  if (!n->isElement() || !n->ns.empty()) return false;
  for (std::string_view tag : tags) {
    if (n->data == tag) return true;
  }
  return false;
}

// Whether the start tag of element `n` would close one of its ancestors:
// the parser can put it there (through a table or a misnested formatting
// element) but never when it reads the start tag in place. Errs towards yes.
inline bool startTagWouldCloseAncestor(const quillo::html::Node* n) {
  using quillo::html::Node;
  const Node* parent = n->parent();
  if (parent == nullptr) return false;
  auto upTo = [&](std::initializer_list<std::string_view> same,
                  std::initializer_list<std::string_view> stop) {
    for (const Node* a = parent; a != nullptr; a = a->parent()) {
      if (isOneOf(a, same)) return true;
      if (isOneOf(a, stop) || (a->isElement() && !a->ns.empty())) return false;
    }
    return false;
  };
  if (isOneOf(n, {"li"})) return upTo({"li"}, {"ul", "ol", "menu", "table", "td", "th"});
  if (isOneOf(n, {"dd", "dt"})) return upTo({"dd", "dt"}, {"dl", "table", "td", "th"});
  if (isOneOf(n, {"h1", "h2", "h3", "h4", "h5", "h6"})) {
    return isOneOf(parent, {"h1", "h2", "h3", "h4", "h5", "h6"});
  }
  if (isOneOf(n, {"option"})) return isOneOf(parent, {"option"});
  for (std::string_view tag : {"p", "a", "button", "nobr"}) {
    if (n->isElement(tag)) return upTo({tag}, {});
  }
  return false;
}

// A foreign element whose name the parser's insertion-mode reset mistakes
// for the HTML element.
inline bool resetsInsertionMode(const quillo::html::Node* n) {
  if (!n->isElement() || n->ns.empty()) return false;
  for (std::string_view tag :
       {"select", "td", "th", "tr", "tbody", "thead", "tfoot", "caption", "colgroup", "table",
        "template", "head", "body", "frameset", "html"}) {
    if (n->data == tag) return true;
  }
  return false;
}

inline bool hasUnwritableNesting(const quillo::html::Node* node) {
  for (auto* c = node->firstChild(); c != nullptr; c = c->nextSibling()) {
    if (startTagWouldCloseAncestor(c) || resetsInsertionMode(c) || hasUnwritableNesting(c)) {
      return true;
    }
  }
  return false;
}

}  // namespace detail

// What went wrong when `input` does not survive the round trip, or nothing
// (also for inputs the parser refuses and those left out above).
inline std::optional<std::string> fragmentRoundTripFault(std::string_view input) {
  using namespace quillo::html;
  auto doc = newFragmentDoc(input);
  if (!doc || detail::hasKnownDifference(doc->root())) return std::nullopt;
  if (detail::hasUnwritableNesting(doc->root())) return std::nullopt;
  auto first = renderFragment(*doc);
  if (!first) return std::nullopt;
  auto again = newFragmentDoc(*first);
  if (!again) return "re-parse failed: " + again.error().text();
  auto second = renderFragment(*again);
  if (!second) return "re-render failed: " + second.error().text();
  if (*second != *first) return "first:  " + *first + "\nsecond: " + *second;
  return std::nullopt;
}

}  // namespace quillo::fuzz
