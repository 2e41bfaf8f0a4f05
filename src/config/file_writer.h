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
// false (then created is false and the file is untouched). The file may
// hold secrets, so whatever was there before, the file ends up owner-only
// (0600) and its folder too (0700), missing parents made so. Errors:
// "create config dir <dir>: ...", "write config file <path>: ...".
std::expected<bool, base::Error> CreateFile(const std::string& path, bool force);

// Sets one dotted key to a text value in the file at `path`, creating the
// file and its directories when missing; file and folder end up
// owner-only as with CreateFile. Each part of the key names a section; the
// key is refused (SettingError, see known_keys.h) rather than destroy a
// value: when a part holds a text, number or list, when the key names a
// section, when a part is empty, or when a known key gets a value of the
// wrong type. Nothing is written that loading would refuse ("config <path>
// would no longer load: ..."). The file is rewritten as plain YAML
// (comments are not kept). Concurrent runs are serialised by an exclusive
// lock on "<file>.lock" beside the file, so no update is lost. Other
// errors: "create config dir: ...", "lock config <path>: ...",
// "read config <path>: ...", "parse config <path>: ...",
// "marshal config: ...", "write config <path>: ...".
std::expected<void, base::Error> SetValue(const std::string& path, std::string_view key,
                                          std::string_view value);

}  // namespace quillo::config
