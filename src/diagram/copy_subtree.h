// Copying a subtree from one fragment document into another.
#pragma once

#include "html/fragment.h"

namespace quillo::diagram {

// A detached deep copy of `from` (which may belong to another document),
// owned by `to`: kinds, names, namespaces, attributes and text all equal.
html::Node* copySubtree(const html::Node* from, html::FragmentDoc& to);

}  // namespace quillo::diagram
