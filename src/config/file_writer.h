// Writing configuration files: the commented template of `init` and the
// one-key edit of `config set`. Both replace files atomically, so a failed
// write never leaves a truncated file behind.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quillo::config {

// The file `init` writes, byte for byte.
extern const std::string_view kConfigTemplate;

// Writes the template to `path` unless a file is there and `force` is
// false (then created is false and the file is untouched). Missing parent
// directories are made owner-only (0700); a new file is 0600, an existing
// one keeps its permissions. Errors: "create config dir <dir>: ...",
// "write config file <path>: ...".
std::expected<bool, base::Error> CreateFile(const std::string& path, bool force);

// Sets one dotted key to a text value in the file at `path`, creating the
// file (0600) and its directories (0700) when missing. Each part of the key
// names a mapping; a part that holds anything else is replaced by a new
// mapping. The file is rewritten as plain YAML (comments are not kept).
// Concurrent runs are serialised by an exclusive lock on "<file>.lock"
// beside the file, so no update is lost. Errors: "create config dir: ...",
// "lock config <path>: ...", "read config <path>: ...",
// "parse config <path>: ...", "marshal config: ...", "write config <path>: ...".
std::expected<void, base::Error> SetValue(const std::string& path, std::string_view key,
                                          std::string_view value);

}  // namespace quillo::config
