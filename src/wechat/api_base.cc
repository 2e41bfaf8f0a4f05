/*
 * Decides the base URL requests use: empty gives the WeChat endpoint; anything else is parsed by
 * the HTTP module and must be https, or http to a loopback host.
 */
#include "wechat/api_base.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstring>

#include "plugin/modules.h"

namespace quillo::wechat {

namespace {

// The variable's value is not repeated in these texts: a relay URL may carry
// a user name and password.
constexpr const char* kPrefix = "QUILLO_WECHAT_API_BASE: ";

}  // namespace

bool isLoopbackHost(std::string_view host) {
  // A URL host such as "[::1]" arrives bracketed; the brackets go before parsing.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  std::string h(host);
  if (strcasecmp(h.c_str(), "localhost") == 0) return true;
  in_addr v4;
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6;
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) {
    // Only the exact address ::1 counts, not an IPv4-mapped 127.x address.
    return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
  }
  return false;
}

std::expected<std::string, base::Error> resolveAPIBase(std::string_view configured) {
  if (configured.empty()) return std::string(kDefaultAPIBase);
  std::string base(configured);
  while (!base.empty() && base.back() == '/') base.pop_back();

  // Checked by the parser of the HTTP module, which later sends to it.
  auto transport = plugin::httpTransport();
  if (!transport) return std::unexpected(transport.error());
  http::UrlParts url = base.empty() ? http::UrlParts{} : (*transport)->parseUrl(base);
  if (url.outOfMemory) return std::unexpected(base::errorf("%sout of memory", kPrefix));
  if (!url.valid) return std::unexpected(base::errorf("%snot a valid absolute URL", kPrefix));
  if (url.query || url.fragment) {
    return std::unexpected(base::errorf("%sa query or fragment is not allowed", kPrefix));
  }
  if (!url.scheme || !url.host) {
    return std::unexpected(base::errorf("%snot a valid absolute URL", kPrefix));
  }
  // Schemes compare without case, and the URL is returned as given.
  if (strcasecmp(url.scheme->c_str(), "https") == 0) return base;
  if (strcasecmp(url.scheme->c_str(), "http") == 0) {
    if (isLoopbackHost(*url.host)) return base;
    return std::unexpected(base::errorf(
        "%splain http:// is accepted only for a loopback host; use https://", kPrefix));
  }
  return std::unexpected(base::errorf("%sthe scheme must be https://", kPrefix));
}

}  // namespace quillo::wechat
