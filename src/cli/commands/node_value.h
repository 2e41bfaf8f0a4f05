// Configuration-shaped values (front matter, settings) as envelope values.
#pragma once

#include "config/node.h"
#include "output/value.h"

namespace quillo::cli {

// `node` as the envelope shows it: mappings as objects with sorted keys,
// lists in order, numbers, booleans, texts and nulls as they were read.
output::Value nodeToValue(const config::Node& node);

}  // namespace quillo::cli
