// The fragment round trip: whatever the parser accepts, serialising it and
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
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "html/fragment.h"

namespace {

// A comment that grows, a form whose content moves, plaintext, or a script
// with an escaped text.
bool hasKnownDifference(const quillo::html::Node* node) {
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

bool isOneOf(const quillo::html::Node* n, std::initializer_list<std::string_view> tags) {
  if (!n->isElement() || !n->ns.empty()) return false;
  for (std::string_view tag : tags) {
    if (n->data == tag) return true;
  }
  return false;
}

// Whether the start tag of element `n` would close one of its ancestors:
// the parser can put it there (through a table or a misnested formatting
// element) but never when it reads the start tag in place. Errs towards yes.
bool startTagWouldCloseAncestor(const quillo::html::Node* n) {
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

bool hasUnwritableNesting(const quillo::html::Node* node) {
  for (auto* c = node->firstChild(); c != nullptr; c = c->nextSibling()) {
    if (startTagWouldCloseAncestor(c) || hasUnwritableNesting(c)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillo::html;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = newFragmentDoc(text);
  if (!doc || hasKnownDifference(doc->root())) return 0;
  if (hasUnwritableNesting(doc->root())) return 0;
  auto first = renderFragment(*doc);
  if (!first) return 0;
  auto again = newFragmentDoc(*first);
  if (!again) {
    std::fprintf(stderr, "re-parse failed: %s\n", again.error().text().c_str());
    __builtin_trap();
  }
  auto second = renderFragment(*again);
  if (!second || *second != *first) {
    std::fprintf(stderr, "first:  %s\nsecond: %s\n", first->c_str(),
                 second ? second->c_str() : second.error().text().c_str());
    __builtin_trap();
  }
  return 0;
}
