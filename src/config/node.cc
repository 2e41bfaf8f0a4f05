#include "config/node.h"

namespace quillo::config {

const char* kindName(const Node& node) {
  switch (node.storage().index()) {
    case 0:
      return "null";
    case 1:
      return "boolean";
    case 2:
      return "integer";
    case 3:
      return "float";
    case 4:
      return "text";
    case 5:
      return "list";
    default:
      return "mapping";
  }
}

size_t nodeCount(const Node& node) {
  size_t n = 1;
  if (auto* seq = node.get<Node::Sequence>()) {
    for (const Node& item : *seq) n += nodeCount(item);
  } else if (auto* map = node.get<Node::Mapping>()) {
    for (const auto& [key, value] : *map) n += nodeCount(value);
  }
  return n;
}

}  // namespace quillo::config
