// YAML values (configuration, front matter) as an envelope shows them:
// mappings as objects with sorted keys, numbers and booleans as they were
// read.
#pragma once

#include <string>

#include "config/node.h"
#include "output/value.h"

namespace quillo::cli {

// `mask`, when given, is asked for each value's dotted path ("wechat.app_secret",
// list items add "[]"); where it returns a value, that value is shown instead.
using MaskValue = output::Value (*)(const config::Node& node, const std::string& path,
                                    bool& masked);

output::Value nodeToValue(const config::Node& node, MaskValue mask = nullptr,
                          const std::string& path = "");

}  // namespace quillo::cli
