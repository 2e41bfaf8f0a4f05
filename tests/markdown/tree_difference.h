// Node-by-node comparison of two fragment trees, for the tests and the fuzz
// harness that check the tree built from Markdown against the parsed one.
#pragma once

#include <string>

#include "html/fragment.h"

namespace quillo::testing {

// Empty when the trees below `a` and `b` hold the same nodes (kind, name or
// text, namespace, attributes in order) in the same places; otherwise where
// they first differ.
std::string treeDifference(const html::Node* a, const html::Node* b);

}  // namespace quillo::testing
