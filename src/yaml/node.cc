/*
 * Builds the immutable, shared nodes. The default constructor points every null node at one shared
 * empty Data. The collection factories work out each collection's expandedSize and height from its
 * children before moving them in, so reading those counts later costs nothing. Sizes are summed
 * with saturation, so a tree that repeats large shared subtrees through many aliases cannot wrap
 * the count around to a small number.
 */
#include "yaml/node.h"

#include <algorithm>
#include <limits>

#include "base/error.h"

namespace quillo::yaml {

namespace {

// Caps at SIZE_MAX instead of wrapping: for example, SIZE_MAX - 1 plus 5 gives SIZE_MAX. The true
// total can exceed size_t when the same shared subtree is counted once per use.
size_t saturatingAdd(size_t a, size_t b) {
  return a > std::numeric_limits<size_t>::max() - b ? std::numeric_limits<size_t>::max() : a + b;
}

}  // namespace

std::string Mark::prefix() const {
  if (line <= 0) return "";
  if (column <= 0) return base::format("line %d: ", line);
  return base::format("line %d, column %d: ", line, column);
}

Node::Node() {
  // One Data, built on first use, is shared by every default Node. Each null node therefore costs
  // only a shared_ptr copy.
  static const auto kNull = std::make_shared<const Data>();
  data_ = kNull;
}

Node Node::scalar(Kind kind, Mark mark, std::string text, Value value) {
  auto data = std::make_shared<Data>();
  data->kind = kind;
  data->mark = mark;
  data->text = std::move(text);
  data->value = std::move(value);
  return Node(std::move(data));
}

Node Node::sequence(Mark mark, std::vector<Node> items) {
  auto data = std::make_shared<Data>();
  data->kind = Kind::kSequence;
  data->mark = mark;
  for (const Node& item : items) {
    // Data starts expandedSize at 1 for the collection itself, so items of sizes 1 and 3 give 5.
    data->expandedSize = saturatingAdd(data->expandedSize, item.expandedSize());
    data->height = std::max(data->height, item.height());
  }
  // Adds one level for this collection on top of the deepest child: a sequence of scalars and an
  // empty sequence both get height 1.
  ++data->height;
  data->items = std::move(items);
  return Node(std::move(data));
}

Node Node::mapping(Mark mark, std::vector<Entry> entries) {
  auto data = std::make_shared<Data>();
  data->kind = Kind::kMapping;
  data->mark = mark;
  for (const Entry& entry : entries) {
    // Keys are scalars; only the values count, as in the value trees that
    // callers copy the mapping into.
    data->expandedSize = saturatingAdd(data->expandedSize, entry.value.expandedSize());
    data->height = std::max(data->height, entry.value.height());
  }
  // Same rule as for sequences: a mapping whose values are all scalars gets height 1.
  ++data->height;
  data->entries = std::move(entries);
  return Node(std::move(data));
}

}  // namespace quillo::yaml
