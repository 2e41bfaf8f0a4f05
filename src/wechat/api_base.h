// Choosing and checking the base URL that every API request starts with.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quillo::wechat {

// The WeChat Official Account API endpoint.
inline constexpr std::string_view kDefaultAPIBase = "https://api.weixin.qq.com";

// The base URL to use for `configured` (the value of the environment
// variable, or a test's choice): the default when empty, else the given URL
// without trailing slashes. Refused: anything that is not an absolute http(s)
// URL, a query or fragment (request paths are appended to the base), and
// plain http:// for a host other than 127.0.0.0/8, ::1 or localhost.
std::expected<std::string, base::Error> resolveAPIBase(std::string_view configured);

// True for "localhost", an IPv4 address in 127.0.0.0/8 and the IPv6 "::1"
// (with or without brackets).
bool isLoopbackHost(std::string_view host);

}  // namespace quillo::wechat
