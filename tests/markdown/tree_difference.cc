/*
 * Finds where two fragment trees first differ by walking both in document order at once. At the
 * first mismatch it reports the child-position path to the node and a readable description of each
 * side. sameNode compares one node alone, without its children. The walk adds the shape checks
 * that catch an extra or missing child.
 */
#include "markdown/tree_difference.h"

#include <string_view>

namespace quillo::testing {
namespace {

// Text and comments show their data in quotes. An element shows as a start tag with any namespace
// prefix and every attribute in order. A null node reads as "nothing", which is what the side that
// ran out first shows.
std::string describe(const html::Node* n) {
  if (n == nullptr) return "nothing";
  switch (n->kind) {
    case html::NodeKind::kText:
      return "text \"" + n->data + "\"";
    case html::NodeKind::kComment:
      return "comment \"" + n->data + "\"";
    case html::NodeKind::kElement:
      break;
  }
  std::string out = "<" + (n->ns.empty() ? "" : n->ns + ":") + n->data;
  for (const html::Attribute& a : n->attrs) {
    out += " " + (a.ns.empty() ? "" : a.ns + ":") + a.key + "=\"" + a.val + "\"";
  }
  return out + ">";
}

// Both nodes must be non-null. Attributes are compared pairwise by position, so the same
// attributes in another order count as different.
bool sameNode(const html::Node* a, const html::Node* b) {
  if (a->kind != b->kind || a->data != b->data || a->ns != b->ns ||
      a->attrs.size() != b->attrs.size()) {
    return false;
  }
  for (size_t i = 0; i < a->attrs.size(); ++i) {
    const html::Attribute& x = a->attrs[i];
    const html::Attribute& y = b->attrs[i];
    if (x.ns != y.ns || x.key != y.key || x.val != y.val) return false;
  }
  return true;
}

// The path of `n` below `root`, as child positions.
std::string path(const html::Node* n, const html::Node* root) {
  std::string out;
  // Climbs from the node to root, counting earlier siblings at each level and prepending them. The
  // third child of root's second child gives "/1/2", and root itself gives "/".
  for (; n != nullptr && n != root; n = n->parent()) {
    size_t index = 0;
    for (const html::Node* s = n->prevSibling(); s != nullptr; s = s->prevSibling()) ++index;
    out = "/" + std::to_string(index) + out;
  }
  return out.empty() ? "/" : out;
}

}  // namespace

std::string treeDifference(const html::Node* a, const html::Node* b) {
  // Walks both trees in step, without recursion; a node whose children
  // differ in number shows up as a node met against nothing.
  const html::Node* x = a->firstChild();
  const html::Node* y = b->firstChild();
  // Checking whether each node has a first child and a next sibling keeps the two walks aligned.
  // Without it, a leaf in one tree against a parent in the other would send nextInSubtree to
  // different places, and later nodes would be compared out of step.
  while (x != nullptr || y != nullptr) {
    if (x == nullptr || y == nullptr || !sameNode(x, y) ||
        (x->firstChild() == nullptr) != (y->firstChild() == nullptr) ||
        (x->nextSibling() == nullptr) != (y->nextSibling() == nullptr)) {
      // The path is taken in the tree of the node that exists, which is x's tree whenever x is
      // present.
      const html::Node* at = x != nullptr ? x : y;
      return "at " + path(at, x != nullptr ? a : b) + ": " + describe(x) + " against " +
             describe(y);
    }
    x = html::nextInSubtree(x, a);
    y = html::nextInSubtree(y, b);
  }
  return {};
}

}  // namespace quillo::testing
