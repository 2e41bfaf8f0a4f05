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
// And, where there is a table, an element inside one its start tag would
// close (a dd in a dt, an li in an li, ...): content moved out of a table
// lands there, and no text makes the parser build that again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// Start tags that close an open element of their own group: its number, or
// 0 for none.
int closingGroup(const quillo::html::Node* n) {
  if (!n->isElement() || !n->ns.empty()) return 0;
  static constexpr std::string_view kGroups[][6] = {
      {"li"},     {"dd", "dt"}, {"h1", "h2", "h3", "h4", "h5", "h6"}, {"p"}, {"a"}, {"option"},
      {"button"}, {"nobr"}};
  for (int g = 0; g < 8; ++g) {
    for (std::string_view tag : kGroups[g]) {
      if (!tag.empty() && n->data == tag) return g + 1;
    }
  }
  return 0;
}

bool hasTable(const quillo::html::Node* node) {
  for (auto* c = node->firstChild(); c != nullptr; c = c->nextSibling()) {
    if (c->isElement("table") || hasTable(c)) return true;
  }
  return false;
}

// An element below `node` inside an element of its own closing group, given
// how many of each group are open above.
bool nestsInOwnGroup(const quillo::html::Node* node, int (&open)[9]) {
  for (auto* c = node->firstChild(); c != nullptr; c = c->nextSibling()) {
    const int g = closingGroup(c);
    if (g != 0 && open[g] > 0) return true;
    ++open[g];
    const bool nests = nestsInOwnGroup(c, open);
    --open[g];
    if (nests) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quillo::html;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = newFragmentDoc(text);
  if (!doc || hasKnownDifference(doc->root())) return 0;
  int open[9] = {};
  if (hasTable(doc->root()) && nestsInOwnGroup(doc->root(), open)) return 0;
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
