#include "wechat/remote_image.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "base/ascii.h"
#include "plugin/modules.h"
#include "wechat/limits.h"
#include "wechat/redact.h"

namespace quillo::wechat {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

bool forbiddenV4(uint32_t a, bool allowPrivate) {
  auto in = [a](uint32_t net, int bits) {
    uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
    return (a & mask) == net;
  };
  if (in(0x7F000000, 8) ||   // 127.0.0.0/8 loopback
      in(0x0A000000, 8) ||   // 10.0.0.0/8
      in(0xAC100000, 12) ||  // 172.16.0.0/12
      in(0xC0A80000, 16)) {  // 192.168.0.0/16
    return !allowPrivate;
  }
  return in(0x00000000, 8) ||   // "this network"
         in(0x64400000, 10) ||  // 100.64.0.0/10 carrier-grade NAT
         in(0xA9FE0000, 16) ||  // 169.254.0.0/16 link-local, cloud metadata services
         in(0xC0000000, 24) ||  // 192.0.0.0/24 IETF protocol assignments
         in(0xC6120000, 15) ||  // 198.18.0.0/15 benchmarking
         in(0xE0000000, 4) ||   // multicast
         in(0xF0000000, 4);     // reserved and broadcast
}

struct V6Net {
  std::array<uint8_t, 16> net;
  int bits;
};

bool inV6(const uint8_t* a, const V6Net& n) {
  int whole = n.bits / 8;
  if (std::memcmp(a, n.net.data(), static_cast<size_t>(whole)) != 0) return false;
  if (n.bits % 8 == 0) return true;
  auto mask = static_cast<uint8_t>(0xFF << (8 - n.bits % 8));
  return (a[whole] & mask) == (n.net[whole] & mask);
}

// Every IPv6 range that reaches no public IPv6 host of its own. The forms
// that carry an IPv4 address are refused whole rather than judged by that
// address: a NAT64 or 6to4 gateway would hand the connection to a network
// the IPv4 check never sees, and no image host needs them.
constexpr V6Net kForbiddenV6[] = {
    {{}, 96},                                          // ::/96 unspecified, compatible
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 96},  // ::ffff:0:0/96 mapped
    {{0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 96},        // ::ffff:0:0:0/96 translated
    {{0x00, 0x64, 0xFF, 0x9B}, 96},                    // 64:ff9b::/96 NAT64
    {{0x00, 0x64, 0xFF, 0x9B, 0x00, 0x01}, 48},        // 64:ff9b:1::/48 local NAT64
    {{0x01, 0x00}, 64},                                // 100::/64 discard
    {{0x20, 0x01, 0x00, 0x00}, 32},                    // 2001::/32 Teredo
    {{0x20, 0x02}, 16},                                // 2002::/16 6to4
    {{0xFE, 0x80}, 10},                                // fe80::/10 link-local
    {{0xFE, 0xC0}, 10},                                // fec0::/10 site-local
    {{0xFF}, 8},                                       // ff00::/8 multicast
};

constexpr V6Net kUniqueLocal = {{0xFC}, 7};  // fc00::/7

bool forbiddenV6(const in6_addr& a, bool allowPrivate) {
  if (IN6_IS_ADDR_LOOPBACK(&a) || inV6(a.s6_addr, kUniqueLocal)) return !allowPrivate;
  return std::any_of(std::begin(kForbiddenV6), std::end(kForbiddenV6),
                     [&a](const V6Net& n) { return inV6(a.s6_addr, n); });
}

// Refuses connections to forbidden addresses, so a
// host name that resolves to a private address and a redirect to one are
// refused alike. The last refused address is reported.
struct AddressCheck {
  bool allowPrivate = false;
  std::string refusedAddress;

  bool allow(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    bool forbidden = true;
    if (address->sa_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(address);
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      forbidden = forbiddenV4(ntohl(in->sin_addr.s_addr), allowPrivate);
    } else if (address->sa_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
      inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
      forbidden = forbiddenV6(in6->sin6_addr, allowPrivate);
    }
    if (forbidden) refusedAddress = text[0] != '\0' ? text : "a non-IP address";
    return !forbidden;
  }
};

// "http://%5B::1%5D:8080/a.png" as "http://[::1]:8080/a.png". The Markdown
// writer percent-encodes brackets in every URL, which leaves an IPv6 literal
// host unusable; inside the brackets only an address's characters are
// accepted, so nothing else of the URL changes.
std::string withIPv6Brackets(const std::string& url) {
  size_t start = url.find("://");
  if (start == std::string::npos) return url;
  start += 3;
  std::string_view rest = std::string_view(url).substr(start);
  if (!base::startsWithIgnoreAsciiCase(rest, "%5B")) return url;
  std::string authority = base::asciiLower(rest.substr(0, rest.find_first_of("/?#")));
  size_t close = authority.find("%5d");
  if (close == std::string::npos) return url;
  std::string_view address = rest.substr(3, close - 3);
  bool plain = !address.empty() && std::all_of(address.begin(), address.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
           c == '.';
  });
  if (!plain) return url;
  return url.substr(0, start) + "[" + std::string(address) + "]" +
         std::string(rest.substr(close + 3));
}

// One download; `timedOut` tells whether it ran out of time.
std::expected<std::string, base::Error> fetchOne(const std::string& url,
                                                 const RemoteFetchOptions& options,
                                                 bool* timedOut) {
  auto transport = plugin::httpTransport();
  if (!transport) return std::unexpected(transport.error());
  AddressCheck check{options.allowPrivate, {}};
  http::Download download;
  download.url = withIPv6Brackets(url);
  download.timeout = options.timeout;
  download.connectTimeout = options.connectTimeout;
  download.maxRedirects = options.maxRedirects;
  download.maxBytes = options.maxBytes != 0
                          ? options.maxBytes
                          : static_cast<size_t>(limits::kMaterialImageBytes.value);
  download.userAgent = "quillo";
  download.allowConnection = [&check](const sockaddr* address) { return check.allow(address); };
  http::DownloadResult result = (*transport)->download(download);
  using Failure = http::DownloadResult::Failure;
  if (result.failure == Failure::kSetup) return std::unexpected(base::newError(result.error));
  if (!check.refusedAddress.empty()) {
    return std::unexpected(base::errorf(
        "refused to download from %s: not a public address (private, loopback or link-local, "
        "or reserved)",
        check.refusedAddress.c_str()));
  }
  switch (result.failure) {
    case Failure::kTooLarge:
      return std::unexpected(base::errorf("larger than %zu bytes", download.maxBytes));
    case Failure::kTooManyRedirects:
      return std::unexpected(base::errorf("more than %ld redirects", options.maxRedirects));
    case Failure::kTimedOut:
      if (timedOut != nullptr) *timedOut = true;
      return std::unexpected(base::errorf("no complete answer within %lld ms",
                                          static_cast<long long>(options.timeout.count())));
    case Failure::kOther:
      return std::unexpected(base::newError(redactSecrets(result.error, {})));
    case Failure::kNone:
    case Failure::kSetup:
      break;
  }
  long status = result.status;
  if (status < 200 || status > 299) return std::unexpected(base::errorf("http status %ld", status));
  return std::move(result.body);
}

}  // namespace

bool isForbiddenImageAddress(std::string_view numericAddress, bool allowPrivate) {
  std::string text(numericAddress);
  in_addr v4;
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return forbiddenV4(ntohl(v4.s_addr), allowPrivate);
  in6_addr v6;
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return forbiddenV6(v6, allowPrivate);
  return true;
}

std::expected<std::string, base::Error> fetchRemoteImage(const std::string& url,
                                                         const RemoteFetchOptions& options) {
  return fetchOne(url, options, nullptr);
}

std::vector<std::expected<std::string, base::Error>> fetchRemoteImages(
    const std::vector<std::string>& urls, const RemoteFetchOptions& options) {
  const auto deadline = Clock::now() + options.overallTimeout;
  auto overall = [&options] {
    return base::errorf(
        "not downloaded within %lld ms, the limit for all remote images of an "
        "article",
        static_cast<long long>(options.overallTimeout.count()));
  };
  std::vector<std::expected<std::string, base::Error>> results(urls.size(),
                                                               std::unexpected(base::Error()));
  // Opened here, once, rather than by the first of several threads at once.
  if (auto transport = plugin::httpTransport(); !transport) {
    std::fill(results.begin(), results.end(), std::unexpected(transport.error()));
    return results;
  }
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < urls.size(); i = next++) {
      auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
      if (left <= milliseconds(0)) {
        results[i] = std::unexpected(overall());
        continue;
      }
      RemoteFetchOptions one = options;
      const bool cut = left < one.timeout;
      one.timeout = std::min(one.timeout, left);
      one.connectTimeout = std::min(one.connectTimeout, left);
      bool timedOut = false;
      results[i] = fetchOne(urls[i], one, &timedOut);
      if (timedOut && cut) results[i] = std::unexpected(overall());
    }
  };
  const size_t workers = std::min(std::max<size_t>(options.parallel, 1), urls.size());
  std::vector<std::thread> threads;
  for (size_t n = 1; n < workers; ++n) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads only make it slower
    }
  }
  work();
  for (std::thread& t : threads) t.join();
  return results;
}

}  // namespace quillo::wechat
