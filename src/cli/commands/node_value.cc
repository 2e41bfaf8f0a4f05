/*
 * Converts a configuration node recursively: sequences become arrays, mappings become maps, and
 * scalars pass straight to output::Value.
 */
#include "cli/commands/node_value.h"

#include <type_traits>
#include <variant>

namespace quillo::cli {

output::Value nodeToValue(const config::Node& node) {
  return std::visit(
      [](const auto& v) -> output::Value {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, config::Node::Sequence>) {
          output::Array out;
          for (const config::Node& item : v) out.push_back(nodeToValue(item));
          return out;
        } else if constexpr (std::is_same_v<T, config::Node::Mapping>) {
          output::Map out;
          for (const auto& [key, child] : v) out[key] = nodeToValue(child);
          return out;
        } else {
          // Every other alternative of the node's variant must convert to output::Value, or this
          // branch fails to compile.
          return output::Value(v);
        }
      },
      node.storage());
}

}  // namespace quillo::cli
