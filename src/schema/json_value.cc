/*
 * Converts a parsed nlohmann ordered JSON tree into the output::Value model by recursing through
 * arrays and objects. Object members keep their document order.
 */
#include "schema/json_value.h"

#include <cstdint>
#include <limits>
#include <string>

namespace quillo::schema {

output::Value jsonToValue(const nlohmann::ordered_json& json) {
  switch (json.type()) {
    case nlohmann::ordered_json::value_t::null:
    // A discarded value, like null, becomes a null Value.
    case nlohmann::ordered_json::value_t::discarded:
      return nullptr;
    case nlohmann::ordered_json::value_t::boolean:
      return json.get<bool>();
    case nlohmann::ordered_json::value_t::number_integer:
      return json.get<int64_t>();
    case nlohmann::ordered_json::value_t::number_unsigned: {
      auto u = json.get<uint64_t>();
      // Unsigned values up to the int64 maximum stay integers. Larger ones become doubles and may
      // lose precision: 2^63 comes out as about 9.223372036854776e18.
      if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return static_cast<int64_t>(u);
      }
      return json.get<double>();
    }
    case nlohmann::ordered_json::value_t::number_float:
      return json.get<double>();
    case nlohmann::ordered_json::value_t::string:
      return json.get<std::string>();
    case nlohmann::ordered_json::value_t::array: {
      output::Array items;
      for (const auto& item : json) items.push_back(jsonToValue(item));
      return items;
    }
    case nlohmann::ordered_json::value_t::object: {
      output::Record members;
      for (const auto& [key, member] : json.items()) members.emplace_back(key, jsonToValue(member));
      return members;
    }
    // Binary values have no Value form, so they fall through to null.
    case nlohmann::ordered_json::value_t::binary:
      break;
  }
  return nullptr;
}

}  // namespace quillo::schema
