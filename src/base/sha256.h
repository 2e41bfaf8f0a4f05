// SHA-256 digests, as lower-case hex, for content-addressed files.
#pragma once

#include <string>
#include <string_view>

namespace quillo::base {

// The hex SHA-256 of `bytes`.
std::string sha256Hex(std::string_view bytes);

}  // namespace quillo::base
