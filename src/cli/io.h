// Writing text to a file descriptor, for help and completion output.
#pragma once

#include <expected>
#include <string_view>

#include "base/error.h"

namespace quillo::cli {

// Writes all of `text`, continuing after partial writes and signals.
std::expected<void, base::Error> writeText(int fd, std::string_view text);

}  // namespace quillo::cli
