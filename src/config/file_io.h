// Reading configuration files with a size limit, so that naming a device or
// a huge file as configuration fails clearly instead of exhausting memory.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "base/error.h"

namespace quillo::config {

// Far above any real settings file.
inline constexpr size_t kMaxConfigFileSize = 16 * 1024 * 1024;

// The whole file, or an error: the system's ("open <path>: ...") or
// "<path> is larger than 16 MiB".
std::expected<std::string, base::Error> readConfigFile(const std::string& path);

}  // namespace quillo::config
