// Writing Node trees as block YAML for configuration files: keys in natural
// order, nested collections indented by four spaces, texts quoted exactly
// when a YAML reader would not read them back as the same text.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/node.h"

namespace quillo::config {

// The YAML text of `node`, ending with a line feed. Fails, rather than write
// a file the reader refuses, when a key or text is not valid UTF-8, a key is
// longer than yaml::kMaxPlainKeyLength as written, or collections nest deeper
// than yaml::kMaxDepth ("nesting deeper than 256 levels").
std::expected<std::string, base::Error> writeYaml(const Node& node);

// Key order of written mappings: runs of digits compare by their value
// ("item2" before "item10"), everything else by bytes.
bool naturalLess(std::string_view a, std::string_view b);

// True when `text` written plain would read back as something else (another
// type, other text, or a syntax error), so it must be quoted.
bool needsQuotes(std::string_view text);

}  // namespace quillo::config
