// Readable failure messages for Node comparisons: the YAML form.
#pragma once

#include <ostream>

#include "config/node.h"
#include "config/yaml_writer.h"

namespace quillo::config {

inline void PrintTo(const Node& node, std::ostream* os) {
  auto yaml = writeYaml(node);
  *os << (yaml ? *yaml : "<not UTF-8>");
}

}  // namespace quillo::config
