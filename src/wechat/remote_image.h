// Downloading an image that an article links from another web site, so
// that it can be uploaded to WeChat (which drops foreign image addresses
// from published articles).
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quillo::wechat {

struct RemoteFetchOptions {
  std::chrono::milliseconds timeout{20000};         // the whole download of one image
  std::chrono::milliseconds connectTimeout{10000};  // reaching the host
  // fetchRemoteImages: every image of one article together, and how many
  // are downloaded at once. An article of many images on a slow host then
  // costs about one image's time per `parallel` images, and never more than
  // `overallTimeout`, instead of the sum of their times.
  std::chrono::milliseconds overallTimeout{60000};
  size_t parallel = 4;
  long maxRedirects = 3;
  size_t maxBytes = 0;  // 0: WeChat's largest image size
  // Private, loopback and link-local addresses are refused: an article must
  // not make quillo reach into the machine's own network. A writer whose
  // images live on an intranet opts in to loopback and private (RFC 1918,
  // unique local) addresses; link-local ones, where cloud metadata services
  // answer, stay refused.
  bool allowPrivate = false;
};

// True for addresses that no article image may come from: loopback and
// private (RFC 1918, unique local) unless allowed, link-local, carrier-grade NAT,
// benchmarking and IETF protocol ranges, unspecified, multicast and
// broadcast, and every IPv6 form that carries an IPv4 address to another
// network (mapped, compatible, translated, NAT64, 6to4, Teredo).
bool isForbiddenImageAddress(std::string_view numericAddress, bool allowPrivate);

// The body of `url` (http or https), following at most maxRedirects
// redirects. Fails on any HTTP status other than 2xx, on a body larger than
// maxBytes, on a time-out and on a connection to a forbidden address (every
// connection is checked, redirects and DNS answers included). An IPv6
// literal host whose brackets the Markdown writer percent-encoded
// ("http://%5B2001:db8::1%5D/a.png") is read with its brackets.
std::expected<std::string, base::Error> fetchRemoteImage(const std::string& url,
                                                         const RemoteFetchOptions& options);

// fetchRemoteImage for each of `urls`, at most options.parallel at a time and
// all within options.overallTimeout: an image not finished by then fails
// saying so. The results are in the order of `urls`.
std::vector<std::expected<std::string, base::Error>> fetchRemoteImages(
    const std::vector<std::string>& urls, const RemoteFetchOptions& options);

}  // namespace quillo::wechat
