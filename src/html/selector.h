// CSS selector matching over a fragment tree, for the selectors our stages and
// theme stylesheets use: type, .class and #id selectors, their compounds,
// descendant combinators and comma groups.
#pragma once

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
  // pseudo-classes, `*`, escapes) is an error.
  static std::expected<Selector, base::Error> compile(std::string_view text);

  // Every element strictly below `scope` that matches, in document order,
  // each once. Ancestors above `scope` count for descendant combinators.
  // Runs in time linear in the size of the subtree.
  std::vector<Node*> findAll(const Node* scope) const;

  // Whether `node` matches, judging descendant combinators by all its ancestors.
  bool matches(const Node* node) const;

  // An element matches a compound when it has the tag (compared without
  // regard to ASCII case), every id as the value of its first `id`, and
  // every class among the names nextClassName reads from its `class`.
  struct Compound {
    std::string tag;  // lower case; empty matches any element
    std::vector<std::string> classes;
    std::vector<std::string> ids;
  };
  // Compounds from the outermost ancestor to the subject; each has at least
  // one name.
  using Complex = std::vector<Compound>;

  // The compiled group, one Complex per comma-separated member: an element
  // matches when it matches the last compound of a member and its ancestors
  // match the others in order. Lets an index of elements by name narrow a
  // search without reading the selector text again.
  const std::vector<Complex>& group() const { return group_; }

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
