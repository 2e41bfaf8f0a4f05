// The one WeChatClient: libcurl underneath, a token cache guarded by a lock.
#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "base/file.h"
#include "wechat/api_base.h"
#include "wechat/client.h"
#include "wechat/errors.h"
#include "wechat/redact.h"
#include "wechat/wire.h"

namespace quillo::wechat {

namespace {

using Clock = std::chrono::steady_clock;

// WeChat announces token lifetimes of 7200 seconds; reusing a token until its
// last moment risks a request arriving just after it expired.
constexpr std::chrono::seconds kTokenMargin{300};
constexpr int64_t kDefaultTokenLifetime = 7200;
// Keeps the expiry arithmetic far from overflow for absurd announced lifetimes.
constexpr int64_t kMaxTokenLifetime = int64_t{10} * 365 * 24 * 3600;

void initCurlOnce() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MimeDeleter {
  void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// WeChat's answers are small JSON documents. Anything larger is not one of
// them, and reading it whole would only spend memory, so reading stops here.
constexpr size_t kMaxAnswerBytes = size_t{8} << 20;

// Returning less than it was given makes curl stop with CURLE_WRITE_ERROR;
// nothing else makes this function refuse data.
size_t appendBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  if (body->size() + size * count > kMaxAnswerBytes) return 0;
  body->append(data, size * count);
  return size * count;
}

// The last element of a path, as a file name for the multipart part.
std::string lastPathElement(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return ".";
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || path.size() == 1) return std::string(path);
  return std::string(path.substr(slash + 1));
}

// One prepared HTTP request. Kept at a fixed address: curl holds pointers
// to its error buffer and header list.
struct Request {
  CURL* handle() const { return easy.get(); }

  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  std::unique_ptr<curl_mime, MimeDeleter> mime;
  char errorBuffer[CURL_ERROR_SIZE] = {};
};
using RequestPtr = std::unique_ptr<Request>;

// The result of sending: either no answer arrived (noResponse), or an answer
// began and `body` holds what was read, with readFailure set when reading it
// broke off.
struct Exchange {
  base::Error noResponse;
  base::Error readFailure;
  std::string body;
};

class httpClient final : public WeChatClient {
 public:
  httpClient(Credentials creds, ClientOptions options)
      : creds_(std::move(creds)),
        base_(resolveAPIBase(options.apiBase)),
        timeout_(options.timeout),
        now_(options.now ? std::move(options.now) : [] { return Clock::now(); }) {}

  std::expected<std::string, base::Error> AccessToken() override {
    if (!creds_.AccessToken.empty()) return creds_.AccessToken;
    if (creds_.AppID.empty() || creds_.AppSecret.empty()) {
      return std::unexpected(base::makeError<AuthError>("missing app_id or app_secret"));
    }
    // Held for the whole fetch: concurrent callers wait and then find the
    // fresh token in the cache instead of fetching their own.
    std::lock_guard<std::mutex> lock(mu_);
    if (!cachedToken_.empty() && now_() < tokenExpiry_) return cachedToken_;

    auto request = newRequest("/cgi-bin/token?grant_type=client_credential&appid=" + creds_.AppID +
                              "&secret=" + creds_.AppSecret);
    if (!request) {
      return std::unexpected(base::makeError<NetworkError>("build token request", request.error()));
    }
    Exchange answer = perform(**request, "");
    if (answer.noResponse) {
      return std::unexpected(base::makeError<NetworkError>("get access_token", answer.noResponse));
    }
    auto decoded = decodeTokenResponse(answer.body);
    if (!decoded) {
      // A broken-off answer is reported by what broke it off.
      base::Error cause = answer.readFailure ? answer.readFailure : decoded.error();
      return std::unexpected(base::makeError<APIError>("decode token response", cause));
    }
    if (decoded->AccessToken.empty()) {
      return std::unexpected(
          base::makeError<APIError>("get access_token", decoded->ErrCode, clean(decoded->ErrMsg)));
    }
    int64_t lifetime = decoded->ExpiresIn > 0 ? decoded->ExpiresIn : kDefaultTokenLifetime;
    lifetime = std::min(lifetime, kMaxTokenLifetime);
    cachedToken_ = decoded->AccessToken;
    tokenExpiry_ = now_() + std::chrono::seconds(lifetime) - kTokenMargin;
    return cachedToken_;
  }

  std::expected<std::string, base::Error> UploadContentImage(const std::string& path) override {
    auto token = AccessToken();
    if (!token) return std::unexpected(token.error());
    auto body = postMultipartFile("/cgi-bin/media/uploadimg?access_token=" + *token, path, *token);
    if (!body) return std::unexpected(body.error());
    auto decoded = decodeUploadImgResponse(*body);
    if (!decoded) {
      return std::unexpected(
          base::makeError<APIError>("decode uploadimg response", decoded.error()));
    }
    if (decoded->URL.empty()) {
      return std::unexpected(base::makeError<APIError>("upload content image", decoded->ErrCode,
                                                       clean(decoded->ErrMsg, *token)));
    }
    return decoded->URL;
  }

  std::expected<UploadedMaterial, base::Error> UploadMaterial(const std::string& path) override {
    auto token = AccessToken();
    if (!token) return std::unexpected(token.error());
    auto body = postMultipartFile(
        "/cgi-bin/material/add_material?access_token=" + *token + "&type=image", path, *token);
    if (!body) return std::unexpected(body.error());
    auto decoded = decodeAddMaterialResponse(*body);
    if (!decoded) {
      return std::unexpected(
          base::makeError<APIError>("decode add_material response", decoded.error()));
    }
    if (decoded->MediaID.empty()) {
      return std::unexpected(base::makeError<APIError>("upload material", decoded->ErrCode,
                                                       clean(decoded->ErrMsg, *token)));
    }
    return UploadedMaterial{decoded->MediaID, decoded->URL};
  }

  AddDraftResult AddDraft(const std::vector<DraftArticle>& articles) override {
    auto fail = [](base::Error err, std::optional<std::string> raw = std::nullopt) {
      return AddDraftResult{std::unexpected(std::move(err)), std::move(raw)};
    };
    auto token = AccessToken();
    if (!token) return fail(token.error());
    auto payload = marshalNoEscape(draftAddRequest(articles));
    if (!payload) return fail(base::makeError<APIError>("marshal draft", payload.error()));

    auto request = newRequest("/cgi-bin/draft/add?access_token=" + *token);
    if (request) {
      if (auto ok = setJsonBody(**request, *payload); !ok) request = std::unexpected(ok.error());
    }
    if (!request)
      return fail(base::makeError<NetworkError>("build draft request", request.error()));
    // A read that breaks off is not reported on its own: the bytes read so
    // far fail to decode below.
    Exchange answer = perform(**request, *token);
    if (answer.noResponse) {
      return fail(base::makeError<NetworkError>("create draft", answer.noResponse));
    }
    auto decoded = decodeDraftAddResponse(answer.body);
    if (!decoded) {
      return fail(base::makeError<APIError>("decode draft response", decoded.error()),
                  std::move(answer.body));
    }
    if (decoded->ErrCode != 0) {
      return fail(base::makeError<APIError>("create draft", decoded->ErrCode,
                                            clean(decoded->ErrMsg, *token)),
                  std::move(answer.body));
    }
    if (decoded->MediaID.empty()) {
      return fail(base::makeError<APIError>("create draft", 0, "missing media_id in response"),
                  std::move(answer.body));
    }
    return AddDraftResult{decoded->MediaID, std::move(answer.body)};
  }

 private:
  // WeChat's own message, shown in errors and envelopes: an answer that
  // echoes the request (a relay, a misbehaving server) must not reveal the
  // secret or the token through it.
  std::string clean(std::string message, std::string_view token = {}) const {
    return redactValues(std::move(message), {creds_.AppSecret, creds_.AccessToken, token});
  }

  // The upload step shared by both kinds of image: one "media" part holding
  // the whole file. Returns the answer body.
  std::expected<std::string, base::Error> postMultipartFile(const std::string& pathAndQuery,
                                                            const std::string& path,
                                                            const std::string& token) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      int err = errno;
      return std::unexpected(base::makeError<FileError>(
          path, base::makeError<base::SystemError>(base::errnoText(err), err)));
    }
    std::string content;
    base::Error readErr;
    char buf[65536];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        int err = errno;
        readErr =
            base::makeError<base::SystemError>("read " + path + ": " + base::errnoText(err), err);
        break;
      }
      if (n == 0) break;
      content.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    if (readErr)
      return std::unexpected(base::makeError<APIError>("copy file to multipart", readErr));

    auto request = newRequest(pathAndQuery);
    if (!request) {
      return std::unexpected(
          base::makeError<NetworkError>("build upload request", request.error()));
    }
    (*request)->mime.reset(curl_mime_init((*request)->handle()));
    curl_mimepart* part = (*request)->mime ? curl_mime_addpart((*request)->mime.get()) : nullptr;
    if (part == nullptr || curl_mime_name(part, "media") != CURLE_OK ||
        curl_mime_filename(part, lastPathElement(path).c_str()) != CURLE_OK ||
        curl_mime_type(part, "application/octet-stream") != CURLE_OK) {
      return std::unexpected(
          base::makeError<APIError>("create multipart", base::newError("cannot create part")));
    }
    if (CURLcode rc = curl_mime_data(part, content.data(), content.size()); rc != CURLE_OK) {
      return std::unexpected(base::makeError<APIError>("copy file to multipart",
                                                       base::newError(curl_easy_strerror(rc))));
    }
    if (CURLcode rc =
            curl_easy_setopt((*request)->handle(), CURLOPT_MIMEPOST, (*request)->mime.get());
        rc != CURLE_OK) {
      return std::unexpected(
          base::makeError<APIError>("close multipart", base::newError(curl_easy_strerror(rc))));
    }

    Exchange answer = perform(**request, token);
    if (answer.noResponse) {
      return std::unexpected(base::makeError<NetworkError>("upload", answer.noResponse));
    }
    // Reading the answer is not part of the exchange's record kinds: the
    // failure is passed on as it is.
    if (answer.readFailure) {
      return std::unexpected(base::wrap(answer.readFailure, "read upload response"));
    }
    return std::move(answer.body);
  }

  // A request to the base URL followed by `pathAndQuery`, with the options
  // every request shares. Errors never repeat the URL: its query holds the
  // app secret or the token.
  std::expected<RequestPtr, base::Error> newRequest(const std::string& pathAndQuery) {
    if (!base_) return std::unexpected(base_.error());
    initCurlOnce();
    std::string url = *base_ + pathAndQuery;
    {
      CURLU* parsed = curl_url();
      CURLUcode rc =
          parsed ? curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) : CURLUE_OUT_OF_MEMORY;
      curl_url_cleanup(parsed);
      if (rc != CURLUE_OK) {
        return std::unexpected(
            base::newError(std::string("invalid request url: ") + curl_url_strerror(rc)));
      }
    }
    auto owned = std::make_unique<Request>();
    Request& request = *owned;
    request.easy.reset(curl_easy_init());
    if (!request.easy) return std::unexpected(base::newError("cannot create an http handle"));
    CURL* h = request.handle();
    // An empty Expect header stops curl from waiting for "100 Continue".
    request.headers.reset(curl_slist_append(nullptr, "Expect:"));
    bool plainHttp = strncasecmp(url.c_str(), "http://", 7) == 0;
    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
      if (rc == CURLE_OK) rc = curl_easy_setopt(h, option, value);
    };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_ERRORBUFFER, request.errorBuffer);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_HTTPHEADER, request.headers.get());
    set(CURLOPT_WRITEFUNCTION, &appendBody);
    // Plain http is only allowed to loopback; a proxy would carry the
    // credentials across the network in the clear.
    if (plainHttp) set(CURLOPT_NOPROXY, "*");
    if (rc != CURLE_OK) {
      return std::unexpected(
          base::newError(std::string("configure http request: ") + curl_easy_strerror(rc)));
    }
    return owned;
  }

  std::expected<void, base::Error> setJsonBody(Request& request, const std::string& payload) {
    // Appending keeps the list's head, which the handle already points at.
    curl_slist* headers =
        curl_slist_append(request.headers.get(), "Content-Type: application/json; charset=utf-8");
    if (headers == nullptr) return std::unexpected(base::newError("out of memory"));
    if (!request.headers) request.headers.reset(headers);
    CURL* h = request.handle();
    CURLcode rc = curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    if (rc == CURLE_OK)
      rc =
          curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    if (rc == CURLE_OK) rc = curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, payload.c_str());
    if (rc != CURLE_OK) {
      return std::unexpected(
          base::newError(std::string("configure http request: ") + curl_easy_strerror(rc)));
    }
    return {};
  }

  Exchange perform(Request& request, std::string_view token) {
    Exchange out;
    CURL* h = request.handle();
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &out.body);
    CURLcode rc = curl_easy_perform(h);
    if (rc == CURLE_OK) return out;
    std::string message =
        request.errorBuffer[0] != '\0' ? request.errorBuffer : curl_easy_strerror(rc);
    if (rc == CURLE_WRITE_ERROR)
      message = base::format("answer larger than %zu bytes", kMaxAnswerBytes);
    base::Error err = base::newError(
        redactSecrets(std::move(message), {creds_.AppSecret, creds_.AccessToken, token}));
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status == 0) {
      out.noResponse = err;
    } else {
      out.readFailure = err;
    }
    return out;
  }

  const Credentials creds_;
  const std::expected<std::string, base::Error> base_;
  const std::chrono::milliseconds timeout_;
  const std::function<Clock::time_point()> now_;

  std::mutex mu_;  // guards cachedToken_ and tokenExpiry_
  std::string cachedToken_;
  Clock::time_point tokenExpiry_;
};

}  // namespace

std::unique_ptr<WeChatClient> newClientWithOptions(const Credentials& creds,
                                                   ClientOptions options) {
  return std::make_unique<httpClient>(creds, std::move(options));
}

std::unique_ptr<WeChatClient> NewClient(const Credentials& creds) {
  ClientOptions options;
  if (const char* base = std::getenv(kAPIBaseEnv)) options.apiBase = base;
  return newClientWithOptions(creds, std::move(options));
}

}  // namespace quillo::wechat
