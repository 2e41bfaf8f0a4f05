#include "wechat/api_base.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <strings.h>

#include <cstring>
#include <memory>

namespace quillo::wechat {

namespace {

// The variable's value is not repeated in these texts: a relay URL may carry
// a user name and password.
constexpr const char* kPrefix = "QUILLO_WECHAT_API_BASE: ";

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringDeleter {
  void operator()(char* s) const { curl_free(s); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// A part of the parsed URL, or nullopt-like empty pointer when it is absent.
CurlString urlPart(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK) return CurlString(nullptr);
  return CurlString(value);
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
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
    return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
  }
  return false;
}

std::expected<std::string, base::Error> resolveAPIBase(std::string_view configured) {
  if (configured.empty()) return std::string(kDefaultAPIBase);
  std::string base(configured);
  while (!base.empty() && base.back() == '/') base.pop_back();

  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return std::unexpected(base::errorf("%sout of memory", kPrefix));
  if (base.empty() || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) {
    return std::unexpected(base::errorf("%snot a valid absolute URL", kPrefix));
  }
  if (urlPart(url.get(), CURLUPART_QUERY) || urlPart(url.get(), CURLUPART_FRAGMENT)) {
    return std::unexpected(base::errorf("%sa query or fragment is not allowed", kPrefix));
  }
  CurlString scheme = urlPart(url.get(), CURLUPART_SCHEME);
  CurlString host = urlPart(url.get(), CURLUPART_HOST);
  if (!scheme || !host) return std::unexpected(base::errorf("%snot a valid absolute URL", kPrefix));
  if (strcasecmp(scheme.get(), "https") == 0) return base;
  if (strcasecmp(scheme.get(), "http") == 0) {
    if (isLoopbackHost(host.get())) return base;
    return std::unexpected(base::errorf(
        "%splain http:// is accepted only for a loopback host; use https://", kPrefix));
  }
  return std::unexpected(base::errorf("%sthe scheme must be https://", kPrefix));
}

}  // namespace quillo::wechat
