// The interface of the HTTP module (quillo-http.so), the one part of the
// program that uses libcurl and so a TLS stack. The module exports
// kTransportFunction; the WeChat client opens it on its first request.
// Programs that link the transport in (the fuzzing harnesses) skip the module.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::http {

// Changes whenever these types change, so that a module of another build is
// refused instead of called through a different layout.
inline constexpr int kInterfaceVersion = 1;

// A multipart form with one file part.
struct FilePart {
  std::string name;
  std::string fileName;
  std::string type;
  std::string_view data;
};

// One POST. Redirects are never followed; only http and https are spoken.
struct Request {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"; "Name:" removes a default header
  std::optional<std::string> body;   // sent as it is
  std::optional<FilePart> part;      // sent as multipart/form-data instead
  std::chrono::milliseconds timeout{30000};
  bool noProxy = false;       // connect directly whatever the environment says
  size_t maxAnswerBytes = 0;  // reading stops beyond this
};

// Where a request failed.
enum class Step {
  kNone,
  kBuild,       // the URL or an option was refused (`error` says why)
  kCreatePart,  // the multipart part could not be made
  kPartData,    // its data could not be copied (`error` says why)
  kAttachForm,  // the form could not be attached (`error` says why)
  kSend,        // sending or reading failed (`error` says why)
};

struct Response {
  Step failedAt = Step::kNone;
  std::string error;
  bool tooLarge = false;  // kSend: the answer went beyond maxAnswerBytes
  long status = 0;        // 0 when no answer arrived
  std::string body;       // what was read, also after a failure while reading
};

// One GET that follows redirects, for an image an article links from
// another site. No proxy is used.
struct Download {
  std::string url;
  std::chrono::milliseconds timeout{20000};
  std::chrono::milliseconds connectTimeout{10000};
  long maxRedirects = 0;
  size_t maxBytes = 0;  // reading stops beyond this
  std::string userAgent;
  // Asked before every connection the transfer opens (each redirect and
  // resolved address included); false refuses the connection.
  std::function<bool(const sockaddr* address)> allowConnection;
};

struct DownloadResult {
  enum class Failure {
    kNone,
    kSetup,             // nothing was sent (`error` says why, completely)
    kTooLarge,          // the body went beyond maxBytes
    kTooManyRedirects,  // more than maxRedirects
    kTimedOut,          // no complete answer within the timeout
    kOther,             // anything else (`error` says what)
  };
  Failure failure = Failure::kNone;
  std::string error;
  long status = 0;  // of the last answer
  std::string body;
};

// The parts of a URL as the transport's own parser sees them, so that a URL
// is checked by the same rules that later send to it.
struct UrlParts {
  bool outOfMemory = false;
  bool valid = false;  // an absolute URL
  std::optional<std::string> scheme, host, query, fragment;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // All are safe to call from several threads at once.
  virtual Response post(const Request& request) = 0;
  virtual DownloadResult download(const Download& download) = 0;
  virtual UrlParts parseUrl(const std::string& url) = 0;
};

}  // namespace quillo::http

// The module's one export: its transport (owned by the module, living until
// the program ends), or null when `interfaceVersion` is not
// kInterfaceVersion. Declared weak so that a program without the transport
// linked in still links; there its address is null and the module file is
// opened instead.
#define QUILLO_HTTP_TRANSPORT_FUNCTION "quillo_http_transport"
extern "C" __attribute__((weak)) quillo::http::Transport* quillo_http_transport(
    int interfaceVersion);
