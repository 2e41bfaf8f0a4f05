#include "wechat/remote_image.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <memory>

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

struct FetchState {
  const RemoteFetchOptions* options = nullptr;
  std::string body;
  size_t maxBytes = 0;
  bool tooLarge = false;
  std::string refusedAddress;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<FetchState*>(user);
  if (state->body.size() + size * count > state->maxBytes) {
    state->tooLarge = true;
    return 0;
  }
  state->body.append(data, size * count);
  return size * count;
}

// Called by curl for every connection it opens, after name resolution, so
// a host name that resolves to a private address and a redirect to one are
// refused alike.
curl_socket_t openCheckedSocket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* state = static_cast<FetchState*>(user);
  char text[INET6_ADDRSTRLEN] = {};
  bool forbidden = true;
  if (address->family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    forbidden = forbiddenV4(ntohl(in->sin_addr.s_addr), state->options->allowLoopback);
  } else if (address->family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address->addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    forbidden = forbiddenV6(in6->sin6_addr, state->options->allowLoopback);
  }
  if (forbidden) {
    state->refusedAddress = text[0] != '\0' ? text : "a non-IP address";
    return CURL_SOCKET_BAD;
  }
  return socket(address->family, address->socktype, address->protocol);
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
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
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return std::unexpected(base::newError("cannot initialise the http library"));
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected(base::newError("cannot create an http handle"));
  CURL* h = easy.get();
  FetchState state;
  state.options = &options;
  state.maxBytes = options.maxBytes != 0 ? options.maxBytes
                                         : static_cast<size_t>(limits::kMaterialImageBytes.value);
  char errorBuffer[CURL_ERROR_SIZE] = {};
  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(h, option, value);
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_ERRORBUFFER, errorBuffer);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, options.maxRedirects);
  // A proxy would make the address check see the proxy, not the target.
  set(CURLOPT_PROXY, "");
  set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(state.maxBytes));
  set(CURLOPT_OPENSOCKETFUNCTION, &openCheckedSocket);
  set(CURLOPT_OPENSOCKETDATA, &state);
  set(CURLOPT_WRITEFUNCTION, &collect);
  set(CURLOPT_WRITEDATA, &state);
  set(CURLOPT_USERAGENT, "quillo");
  if (rc != CURLE_OK) {
    return std::unexpected(
        base::newError(std::string("configure download: ") + curl_easy_strerror(rc)));
  }
  rc = curl_easy_perform(h);
  if (!state.refusedAddress.empty()) {
    return std::unexpected(
        base::errorf("refused to download from %s: private, loopback or link-local address",
                     state.refusedAddress.c_str()));
  }
  if (state.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(base::errorf("larger than %zu bytes", state.maxBytes));
  }
  if (rc == CURLE_TOO_MANY_REDIRECTS) {
    return std::unexpected(base::errorf("more than %ld redirects", options.maxRedirects));
  }
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    return std::unexpected(base::errorf("no complete answer within %lld ms",
                                        static_cast<long long>(options.timeout.count())));
  }
  if (rc != CURLE_OK) {
    std::string message = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(rc);
    return std::unexpected(base::newError(redactSecrets(message, {})));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return std::unexpected(base::errorf("http status %ld", status));
  return std::move(state.body);
}

}  // namespace quillo::wechat
