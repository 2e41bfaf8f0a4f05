// Downloading an image that an article links from another web site, so
// that it can be uploaded to WeChat (which drops foreign image addresses
// from published articles).
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quillo::wechat {

struct RemoteFetchOptions {
  std::chrono::milliseconds timeout{20000};         // the whole download
  std::chrono::milliseconds connectTimeout{10000};  // reaching the host
  long maxRedirects = 3;
  size_t maxBytes = 0;  // 0: WeChat's largest image size
  // Private, loopback and link-local addresses are refused: an article must
  // not make quillo reach into the machine's own network. Tests serve their
  // images on loopback and allow it.
  bool allowLoopback = false;
};

// The environment variable that lets tests fetch images from loopback
// addresses ("1"); private and link-local addresses stay refused.
inline constexpr const char* kAllowLoopbackImagesEnv = "QUILLO_TEST_ALLOW_LOOPBACK_IMAGES";

// Options with allowLoopback taken from kAllowLoopbackImagesEnv.
RemoteFetchOptions remoteFetchOptionsFromEnvironment();

// True for addresses that no article image may come from: loopback,
// private (RFC 1918, unique local), link-local, carrier-grade NAT,
// unspecified, multicast and broadcast, IPv4-mapped IPv6 forms included.
bool isForbiddenImageAddress(std::string_view numericAddress, bool allowLoopback);

// The body of `url` (http or https), following at most maxRedirects
// redirects. Fails on any HTTP status other than 2xx, on a body larger than
// maxBytes, on a time-out and on a connection to a forbidden address (every
// connection is checked, redirects and DNS answers included).
std::expected<std::string, base::Error> fetchRemoteImage(const std::string& url,
                                                         const RemoteFetchOptions& options);

}  // namespace quillo::wechat
