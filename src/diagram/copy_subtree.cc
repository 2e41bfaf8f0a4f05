/*
 * Builds a detached copy of a node and everything under it inside another fragment document,
 * keeping kinds, data, namespaces and attributes.
 */
#include "diagram/copy_subtree.h"

#include <unordered_map>

namespace quillo::diagram {

html::Node* copySubtree(const html::Node* from, html::FragmentDoc& to) {
  // Walked without recursion: drawings nest deeply enough to matter.
  std::unordered_map<const html::Node*, html::Node*> copies;
  html::Node* top = nullptr;
  for (const html::Node* n = from; n != nullptr; n = html::nextInSubtree(n, from)) {
    html::Node* copy = to.makeNode(n->kind, n->data);
    copy->ns = n->ns;
    copy->attrs = n->attrs;
    if (n == from) {
      top = copy;
    } else {
      // at() throws unless the walk reached this node's parent first, so the walk must visit
      // parents before children.
      html::appendChild(copies.at(n->parent()), copy);
    }
    copies.emplace(n, copy);
  }
  return top;
}

}  // namespace quillo::diagram
