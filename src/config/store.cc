/*
 * Keeps the merged configuration as one tree whose root is a mapping. merge folds layers in key by
 * key, and a later layer wins, so the order of merges sets the precedence. set wraps a dotted key
 * into a tree with one branch and merges it. find walks the same split parts down the tree.
 */
#include "config/store.h"

#include <string>
#include <vector>

#include "base/split.h"

namespace quillo::config {

std::vector<std::string> splitKey(std::string_view dottedKey) {
  std::vector<std::string> parts;
  for (std::string_view part : base::splitOn(dottedKey, '.')) parts.emplace_back(part);
  return parts;
}

namespace {

void mergeInto(Node::Mapping& target, const Node::Mapping& layer) {
  for (const auto& [key, value] : layer) {
    auto it = target.find(key);
    if (it != target.end()) {
      auto* into = it->second.get<Node::Mapping>();
      auto* from = value.get<Node::Mapping>();
      // Only two mappings combine; when either side is not a mapping, the layer's value replaces
      // the stored one whole.
      if (into != nullptr && from != nullptr) {
        mergeInto(*into, *from);
        continue;
      }
    }
    target[key] = value;
  }
}

}  // namespace

void Store::merge(const Node& layer) {
  if (auto* map = layer.get<Node::Mapping>()) mergeInto(*root_.get<Node::Mapping>(), *map);
}

void Store::set(std::string_view dottedKey, Node value) {
  // Built from the innermost part outwards, then merged like any layer.
  std::vector<std::string> parts = splitKey(dottedKey);
  Node tree = std::move(value);
  // Walking the parts in reverse wraps the innermost part first: "a.b" with v becomes {b: v}, then
  // {a: {b: v}}.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    tree = Node(Node::Mapping{{std::move(*it), std::move(tree)}});
  }
  merge(tree);
}

const Node* Store::find(std::string_view dottedKey) const {
  const Node* current = &root_;
  for (const std::string& part : splitKey(dottedKey)) {
    const auto* map = current->get<Node::Mapping>();
    if (map == nullptr) return nullptr;
    auto it = map->find(part);
    if (it == map->end()) return nullptr;
    current = &it->second;
  }
  return current;
}

}  // namespace quillo::config
