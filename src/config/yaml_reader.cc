#include "config/yaml_reader.h"

#include "yaml/reader.h"

namespace quillo::config {

namespace {

// Mappings keyed by the key texts as written, scalars by their typed value.
Node toNode(const yaml::Node& node) {
  switch (node.kind()) {
    case yaml::Kind::kNull:
      return Node();
    case yaml::Kind::kBool:
      return Node(*node.get<bool>());
    case yaml::Kind::kInt:
      if (const auto* i = node.get<int64_t>()) return Node(*i);
      return Node(*node.get<base::BigInteger>());
    case yaml::Kind::kFloat:
      return Node(*node.get<double>());
    case yaml::Kind::kText:
      return Node(node.text());
    case yaml::Kind::kSequence: {
      Node::Sequence items;
      items.reserve(node.items().size());
      for (const yaml::Node& item : node.items()) items.push_back(toNode(item));
      return Node(std::move(items));
    }
    case yaml::Kind::kMapping: {
      Node::Mapping entries;
      for (const yaml::Entry& entry : node.entries()) {
        entries.emplace(entry.key.text(), toNode(entry.value));
      }
      return Node(std::move(entries));
    }
  }
  return Node();
}

}  // namespace

std::expected<Node, base::Error> parseYaml(std::string_view text) {
  // The default alias budget bounds the copy made here.
  auto tree = yaml::read(text);
  if (!tree) return std::unexpected(tree.error());
  return toNode(*tree);
}

}  // namespace quillo::config
