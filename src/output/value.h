// The value model of command results: what an envelope's `data` and an
// error's `details` hold. Maps are written in byte order of their keys,
// records in the order their members were added.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/big_integer.h"

namespace quillo::output {

class Value;
using Array = std::vector<Value>;
using Map = std::map<std::string, Value>;
using Record = std::vector<std::pair<std::string, Value>>;

class Value {
 public:
  // An integer beyond 64 bits is written as a JSON number with its exact
  // digits: JSON numbers have no size limit, and a reader that parses them
  // exactly gets the value the file held.
  using Storage = std::variant<std::nullptr_t, bool, int64_t, double, std::string, Array, Map,
                               Record, base::BigInteger>;

  Value() : v_(nullptr) {}
  Value(std::nullptr_t) : v_(nullptr) {}
  Value(bool b) : v_(b) {}
  Value(int i) : v_(static_cast<int64_t>(i)) {}
  Value(int64_t i) : v_(i) {}
  Value(base::BigInteger i) : v_(std::move(i)) {}
  Value(double d) : v_(d) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Map m) : v_(std::move(m)) {}
  Value(Record r) : v_(std::move(r)) {}

  const Storage& storage() const { return v_; }
  bool isNull() const { return std::holds_alternative<std::nullptr_t>(v_); }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&v_);
  }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  Storage v_;
};

}  // namespace quillo::output
