// The typed tree a YAML text reads into: scalars with their kind, the text as
// written and their typed value; sequences; mappings with their entries in
// file order. Every node knows where it starts in the text, for messages.
//
// Nodes are immutable and shared: an alias is the very node its anchor names,
// so a few aliases cannot multiply memory; a reader that copies the tree
// into values of its own bounds that copy through the reader's alias budget.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/big_integer.h"

namespace quillo::yaml {

enum class Kind { kNull, kBool, kInt, kFloat, kText, kSequence, kMapping };

// A position in the text, counted from 1. Line 0 means unknown; column 0
// means only the line is known.
struct Mark {
  int line = 0;
  int column = 0;

  // "line 3, column 5: ", "line 3: " or "", to start a message with.
  std::string prefix() const;
};

class Node;

struct Entry;

class Node {
 public:
  // The typed value of a scalar: nothing for null and collections, a bool,
  // an integer (64 bits, else its exact digits) or a float.
  using Value = std::variant<std::monostate, bool, int64_t, base::BigInteger, double>;

  // A null node with no position.
  Node();

  static Node scalar(Kind kind, Mark mark, std::string text, Value value);
  static Node sequence(Mark mark, std::vector<Node> items);
  static Node mapping(Mark mark, std::vector<Entry> entries);

  Kind kind() const { return data_->kind; }
  const Mark& mark() const { return data_->mark; }
  bool isNull() const { return kind() == Kind::kNull; }
  bool isMapping() const { return kind() == Kind::kMapping; }
  bool isSequence() const { return kind() == Kind::kSequence; }
  bool isScalar() const { return !isMapping() && !isSequence(); }

  // A scalar's text as written, quotes and escapes resolved ("0x1F", "yes",
  // "true"). Empty for collections and for a null written as nothing.
  const std::string& text() const { return data_->text; }

  // The typed value: get<bool>(), get<int64_t>(), get<base::BigInteger>(),
  // get<double>(); nullptr when the node holds another kind of value.
  template <class T>
  const T* get() const {
    return std::get_if<T>(&data_->value);
  }

  const std::vector<Node>& items() const { return data_->items; }
  const std::vector<Entry>& entries() const { return data_->entries; }

  // Nodes in the tree when every alias is copied out, this one included;
  // saturates at SIZE_MAX.
  size_t expandedSize() const { return data_->expandedSize; }
  // Collections nested in this node, itself included: 0 for a scalar, 1 for
  // a mapping of scalars.
  size_t height() const { return data_->height; }

 private:
  struct Data {
    Kind kind = Kind::kNull;
    Mark mark;
    std::string text;
    Value value;
    std::vector<Node> items;
    std::vector<Entry> entries;
    size_t expandedSize = 1;
    size_t height = 0;
  };

  explicit Node(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

  std::shared_ptr<const Data> data_;
};

struct Entry {
  Node key;
  Node value;
};

}  // namespace quillo::yaml
