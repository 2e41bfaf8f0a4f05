#include "cli/commands/node_value.h"

#include <type_traits>
#include <variant>

namespace quillo::cli {

output::Value nodeToValue(const config::Node& node, MaskValue mask, const std::string& path) {
  if (mask != nullptr) {
    bool masked = false;
    output::Value shown = mask(node, path, masked);
    if (masked) return shown;
  }
  return std::visit(
      [&](const auto& v) -> output::Value {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, config::Node::Sequence>) {
          output::Array out;
          for (const config::Node& item : v) out.push_back(nodeToValue(item, mask, path + "[]"));
          return out;
        } else if constexpr (std::is_same_v<T, config::Node::Mapping>) {
          output::Map out;
          for (const auto& [key, child] : v) {
            out[key] = nodeToValue(child, mask, path.empty() ? key : path + "." + key);
          }
          return out;
        } else {
          return output::Value(v);
        }
      },
      node.storage());
}

}  // namespace quillo::cli
