// Reading YAML text into Node trees, through the YAML reader below every
// format (yaml/reader.h): its typing, budgets and error texts, copied out
// into the value tree the configuration layers merge.
#pragma once

#include <expected>
#include <string_view>

#include "base/error.h"
#include "config/node.h"

namespace quillo::config {

// Parses the first document of `text`. An empty text or an empty document
// gives a null node. Duplicate keys, keys that are not scalars, aliases that
// would expand beyond a fixed budget, nesting deeper than yaml::kMaxDepth
// and text that is not UTF-8 are errors, with the line and column where
// known.
std::expected<Node, base::Error> parseYaml(std::string_view text);

}  // namespace quillo::config
