// The merged key store: every layer of configuration folded into one tree,
// addressed by dotted keys ("wechat.app_id").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/node.h"

namespace quillo::config {

// The parts of a dotted key, split at every "." with nothing dropped:
// "a..b" gives "a", "", "b" and "." gives two empty parts.
std::vector<std::string> splitKey(std::string_view dottedKey);

class Store {
 public:
  // Folds `layer` in: a mapping merged into a mapping goes key by key,
  // recursively; any other value replaces what was stored at its key, even a
  // value of another type. A layer that is not a mapping changes nothing.
  void merge(const Node& layer);

  // Sets one dotted key, creating its sections ("a.b" = v merges {a: {b: v}}).
  void set(std::string_view dottedKey, Node value);

  // The value at a dotted key, or null when no layer set it. Keys are exact
  // and case-sensitive; "." separates every part, so "a..b" asks for the
  // empty key inside "a".
  const Node* find(std::string_view dottedKey) const;

  const Node& root() const { return root_; }

 private:
  Node root_{Node::Mapping{}};
};

}  // namespace quillo::config
