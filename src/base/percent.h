// Percent-decoding, as image sources in Markdown and data: URIs need it.
#pragma once

#include <string>
#include <string_view>

namespace quillo::base {

// `text` with each %XX escape replaced by its byte; malformed escapes stay.
std::string percentDecode(std::string_view text);

}  // namespace quillo::base
