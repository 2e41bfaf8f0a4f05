// CSS selector matching over a fragment tree, for the selectors our stages and
// theme stylesheets use: type, .class and #id selectors, the positional
// pseudo-classes :first-child, :last-child and :nth-child(An+B | odd | even),
// their compounds, descendant combinators and comma groups.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "html/fragment.h"

namespace quillo::html {

class Selector {
 public:
  // Compiles a selector or a comma-separated group. Anything outside the
  // supported forms (child or sibling combinators, attribute selectors,
  // other pseudo-classes, `*`, escapes) is an error.
  static std::expected<Selector, base::Error> compile(std::string_view text);

  // Every element strictly below `scope` that matches, in document order,
  // each once. Ancestors above `scope` count for descendant combinators.
  // Runs in time linear in the size of the subtree.
  std::vector<Node*> findAll(const Node* scope) const;

  // Whether `node` matches, judging descendant combinators by all its ancestors.
  bool matches(const Node* node) const;

  // :nth-child(An+B): the element is the (An+B)-th element among its
  // siblings for some n >= 0, counted from 1. :first-child is A=0, B=1.
  struct Nth {
    int64_t a = 0;
    int64_t b = 1;
  };

  // An element matches a compound when it has the tag (compared without
  // regard to ASCII case), every id as the value of its first `id`, every
  // class among the names nextClassName reads from its `class`, and every
  // position it asks for.
  struct Compound {
    std::string tag;  // lower case; empty matches any element
    std::vector<std::string> classes;
    std::vector<std::string> ids;
    std::vector<Nth> nth;
    bool lastChild = false;

    bool positional() const { return lastChild || !nth.empty(); }
  };
  // Compounds from the outermost ancestor to the subject; each has at least
  // one name or one position.
  using Complex = std::vector<Compound>;

  // The compiled group, one Complex per comma-separated member: an element
  // matches when it matches the last compound of a member and its ancestors
  // match the others in order. Lets an index of elements by name narrow a
  // search without reading the selector text again.
  const std::vector<Complex>& group() const { return group_; }

  // CSS specificity of one member: ids, then classes and pseudo-classes,
  // then type selectors, packed so that a larger number is more specific.
  static uint32_t specificity(const Complex& complex);

 private:
  std::vector<Complex> group_;
};

// The names in a `class` attribute value as class selectors read them: the
// runs between ASCII whitespace. Returns the first name at or after `pos` and
// moves `pos` past it; the empty name once the list is exhausted.
std::string_view nextClassName(std::string_view list, size_t& pos);

// The matches of `selector` below the document's root (never the root), in
// document order. A selector that does not compile matches nothing.
std::vector<Node*> find(const FragmentDoc& doc, std::string_view selector);

}  // namespace quillo::html
