// Parsed JSON (nlohmann, in document order) as the envelope's value model,
// so that schemas and protocol messages go out through the exact encoder.
#pragma once

#include <nlohmann/json.hpp>

#include "output/value.h"

namespace quillo::schema {

// Objects become records (members keep their order), integers int64 (an
// unsigned one beyond int64 a double), other numbers doubles.
output::Value jsonToValue(const nlohmann::ordered_json& json);

}  // namespace quillo::schema
