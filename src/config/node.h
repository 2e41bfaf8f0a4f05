// A configuration value with its YAML type: what a settings file or the
// environment gave for one key, kept as it was so `config get` can show
// numbers as numbers and texts as texts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "base/big_integer.h"

namespace quillo::config {

class Node {
 public:
  using Sequence = std::vector<Node>;
  using Mapping = std::map<std::string, Node>;
  // Integers beyond 64 bits keep their exact digits as a BigInteger.
  using Storage = std::variant<std::nullptr_t, bool, int64_t, double, std::string, Sequence,
                               Mapping, base::BigInteger>;

  Node() : v_(nullptr) {}
  Node(std::nullptr_t) : v_(nullptr) {}
  Node(bool b) : v_(b) {}
  Node(int i) : v_(static_cast<int64_t>(i)) {}
  Node(int64_t i) : v_(i) {}
  Node(base::BigInteger i) : v_(std::move(i)) {}
  Node(double d) : v_(d) {}
  Node(std::string s) : v_(std::move(s)) {}
  Node(const char* s) : v_(std::string(s)) {}
  Node(Sequence s) : v_(std::move(s)) {}
  Node(Mapping m) : v_(std::move(m)) {}

  const Storage& storage() const { return v_; }
  bool isNull() const { return std::holds_alternative<std::nullptr_t>(v_); }
  bool isMapping() const { return std::holds_alternative<Mapping>(v_); }

  template <class T>
  const T* get() const {
    return std::get_if<T>(&v_);
  }
  template <class T>
  T* get() {
    return std::get_if<T>(&v_);
  }

  friend bool operator==(const Node&, const Node&) = default;

 private:
  Storage v_;
};

// A short name of the value's kind for error texts: "null", "boolean",
// "integer" (of any size), "float", "text", "list", "mapping".
const char* kindName(const Node& node);

}  // namespace quillo::config
