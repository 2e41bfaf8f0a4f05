// Reading YAML text into Node trees. Plain scalars are typed the way a YAML
// 1.2 core-schema reader types them; quoted and block scalars are always text.
#pragma once

#include <expected>
#include <string_view>

#include "base/error.h"
#include "config/node.h"

namespace quillo::config {

// Parses the first document of `text`. An empty text or an empty document
// gives a null node. Duplicate keys, keys that are not scalars, aliases that
// would expand beyond a fixed budget, nesting deeper than a fixed limit and
// text that is not UTF-8 are errors, with the line and column where known.
std::expected<Node, base::Error> parseYaml(std::string_view text);

// The typed value of a plain scalar under the core schema: null, boolean,
// integer (decimal, 0o octal, 0x hex; beyond 64 bits a float), float
// (including .inf and .nan), else the text itself.
Node resolvePlainScalar(std::string_view text);

}  // namespace quillo::config
