#include "wechat/remote_image.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "plugin/modules.h"
#include "wechat/limits.h"
#include "wechat/redact.h"

namespace quillo::wechat {

namespace {

bool forbiddenV4(uint32_t a, bool allowLoopback) {
  auto in = [a](uint32_t net, int bits) {
    uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
    return (a & mask) == net;
  };
  if (in(0x7F000000, 8)) return !allowLoopback;  // 127.0.0.0/8
  return in(0x00000000, 8) ||                    // "this network"
         in(0x0A000000, 8) ||                    // 10.0.0.0/8
         in(0x64400000, 10) ||                   // 100.64.0.0/10 carrier-grade NAT
         in(0xA9FE0000, 16) ||                   // 169.254.0.0/16 link-local
         in(0xAC100000, 12) ||                   // 172.16.0.0/12
         in(0xC0A80000, 16) ||                   // 192.168.0.0/16
         in(0xE0000000, 4) ||                    // multicast
         in(0xF0000000, 4);                      // reserved and broadcast
}

bool forbiddenV6(const in6_addr& a, bool allowLoopback) {
  const uint8_t* b = a.s6_addr;
  if (IN6_IS_ADDR_V4MAPPED(&a) || IN6_IS_ADDR_V4COMPAT(&a)) {
    uint32_t v4 =
        (uint32_t{b[12]} << 24) | (uint32_t{b[13]} << 16) | (uint32_t{b[14]} << 8) | b[15];
    if (IN6_IS_ADDR_V4COMPAT(&a) && v4 <= 1) return v4 == 1 ? !allowLoopback : true;
    return forbiddenV4(v4, allowLoopback);
  }
  if (IN6_IS_ADDR_LOOPBACK(&a)) return !allowLoopback;
  return IN6_IS_ADDR_UNSPECIFIED(&a) || IN6_IS_ADDR_LINKLOCAL(&a) || IN6_IS_ADDR_SITELOCAL(&a) ||
         IN6_IS_ADDR_MULTICAST(&a) || (b[0] & 0xFE) == 0xFC;  // fc00::/7 unique local
}

// Refuses connections to forbidden addresses, so a
// host name that resolves to a private address and a redirect to one are
// refused alike. The last refused address is reported.
struct AddressCheck {
  bool allowLoopback = false;
  std::string refusedAddress;

  bool allow(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    bool forbidden = true;
    if (address->sa_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(address);
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      forbidden = forbiddenV4(ntohl(in->sin_addr.s_addr), allowLoopback);
    } else if (address->sa_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
      inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
      forbidden = forbiddenV6(in6->sin6_addr, allowLoopback);
    }
    if (forbidden) refusedAddress = text[0] != '\0' ? text : "a non-IP address";
    return !forbidden;
  }
};

}  // namespace

RemoteFetchOptions remoteFetchOptionsFromEnvironment() {
  RemoteFetchOptions options;
  const char* allow = std::getenv(kAllowLoopbackImagesEnv);
  options.allowLoopback = allow != nullptr && std::strcmp(allow, "1") == 0;
  return options;
}

bool isForbiddenImageAddress(std::string_view numericAddress, bool allowLoopback) {
  std::string text(numericAddress);
  in_addr v4;
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
    return forbiddenV4(ntohl(v4.s_addr), allowLoopback);
  in6_addr v6;
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return forbiddenV6(v6, allowLoopback);
  return true;
}

std::expected<std::string, base::Error> fetchRemoteImage(const std::string& url,
                                                         const RemoteFetchOptions& options) {
  auto transport = plugin::httpTransport();
  if (!transport) return std::unexpected(transport.error());
  AddressCheck check{options.allowLoopback, {}};
  http::Download download;
  download.url = url;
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
    return std::unexpected(
        base::errorf("refused to download from %s: private, loopback or link-local address",
                     check.refusedAddress.c_str()));
  }
  switch (result.failure) {
    case Failure::kTooLarge:
      return std::unexpected(base::errorf("larger than %zu bytes", download.maxBytes));
    case Failure::kTooManyRedirects:
      return std::unexpected(base::errorf("more than %ld redirects", options.maxRedirects));
    case Failure::kTimedOut:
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

}  // namespace quillo::wechat
