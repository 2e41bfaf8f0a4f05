/*
 * Names a Node's kind for error texts by visiting its stored alternative and matching its type at
 * compile time.
 */
#include "config/node.h"

#include <type_traits>

namespace quillo::config {

const char* kindName(const Node& node) {
  return std::visit(
      [](const auto& v) -> const char* {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          return "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          return "boolean";
        } else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, base::BigInteger>) {
          return "integer";
        } else if constexpr (std::is_same_v<T, double>) {
          return "float";
        } else if constexpr (std::is_same_v<T, std::string>) {
          return "text";
        } else if constexpr (std::is_same_v<T, Node::Sequence>) {
          return "list";
        } else {
          return "mapping";
        }
      },
      node.storage());
}

}  // namespace quillo::config
