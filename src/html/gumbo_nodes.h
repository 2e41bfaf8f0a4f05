// Walking gumbo's tree without recursion, which deep markup would overflow.
#pragma once

#include <gumbo.h>

#include <vector>

namespace quillo::html {

inline bool isElementNode(const GumboNode* n) {
  return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

// Calls f(node) for every node below `top`, in document order.
template <class F>
void forEachNode(const GumboNode* top, F&& f) {
  std::vector<const GumboNode*> stack;
  auto pushChildren = [&](const GumboNode* n) {
    if (!isElementNode(n)) return;
    const GumboVector& kids = n->v.element.children;
    for (unsigned i = kids.length; i > 0; --i) {
      stack.push_back(static_cast<const GumboNode*>(kids.data[i - 1]));
    }
  };
  pushChildren(top);
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    f(n);
    pushChildren(n);
  }
}

}  // namespace quillo::html
