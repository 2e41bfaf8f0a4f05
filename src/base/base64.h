// Standard base64 (RFC 4648, with padding), for data: URIs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillo::base {

std::string base64Encode(std::string_view bytes);

// The bytes of `text`, which holds no white space; absent when it is not
// base64 (a length that is not a multiple of 4, a character outside the
// alphabet, padding in the middle).
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace quillo::base
