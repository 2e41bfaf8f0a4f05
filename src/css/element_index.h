// An article's elements indexed by tag, class and id, so that a selector
// query looks only at the elements that carry its subject's names. The names
// come from the compiled selector, so the index and the matcher read one
// grammar.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "html/fragment.h"
#include "html/selector.h"

namespace quillo::css {

class ElementIndex {
 public:
  // Indexes `root` and every element below it. The tree must not change
  // while the index is in use.
  explicit ElementIndex(html::Node* root);

  // The elements below the root that `selector` matches, in document order:
  // what selector.findAll(root) gives, from the index when checking its
  // candidates costs less than a walk of the tree. Adds the number of
  // elements looked at to `work`.
  std::vector<html::Node*> query(const html::Selector& selector, size_t& work) const;

  // Elements in document order among which are all of `selector`'s matches
  // (the root included when it carries the names), or nullptr when the
  // index cannot narrow the search: a group of several selectors, whose
  // lists would need merging back into document order, or a selector that
  // asks for places among siblings, which the walk counts. Empty when a name
  // the selector requires, of the subject or of an ancestor, occurs nowhere.
  const std::vector<html::Node*>* candidates(const html::Selector& selector) const;

  // The number of elements below the root, and the depth of the deepest.
  size_t elements() const { return elements_; }
  size_t maxDepth() const { return maxDepth_; }

 private:
  using List = std::vector<html::Node*>;
  using Map = std::unordered_map<std::string, List>;

  void add(html::Node* node);

  html::Node* root_;
  Map byTag_, byClass_, byId_;
  size_t elements_ = 0;
  size_t maxDepth_ = 0;
};

}  // namespace quillo::css
