// The one WeChatClient: the HTTP module underneath (opened on the first
// request, so runs that send nothing never load it), a token cache guarded by
// a lock.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "base/file.h"
#include "http/transport.h"
#include "plugin/modules.h"
#include "wechat/api_base.h"
#include "wechat/cache_files.h"
#include "wechat/client.h"
#include "wechat/errors.h"
#include "wechat/image_source.h"
#include "wechat/image_url.h"
#include "wechat/limits.h"
#include "wechat/redact.h"
#include "wechat/wire.h"

namespace quillo::wechat {

namespace {

using Clock = std::chrono::steady_clock;

// WeChat announces token lifetimes of 7200 seconds; reusing a token until its
// last moment risks a request arriving just after it expired.
constexpr std::chrono::seconds kTokenMargin{limits::kTokenRenewalSeconds.value};
constexpr int64_t kDefaultTokenLifetime = limits::kTokenLifetimeSeconds.value;
// Keeps the expiry arithmetic far from overflow for absurd announced lifetimes.
constexpr int64_t kMaxTokenLifetime = int64_t{10} * 365 * 24 * 3600;

// Answers are read up to what WeChat can send for the call, so that a
// server that never stops sending cannot exhaust memory, and an answer cut
// there is reported as too large instead of failing to decode. Most answers
// are a few hundred bytes. A page of draft/batchget holds up to 20 drafts
// whose contents are under 1 MB each, and JSON escaping at most doubles
// HTML; draft/get gives one draft, whose up to 8 articles fit as well.
constexpr size_t kAnswerBytes = size_t{1} << 20;
constexpr size_t kDraftAnswerBytes = static_cast<size_t>(limits::kDraftPageSize.value) * 2 *
                                         static_cast<size_t>(limits::kContentBytes.value) +
                                     (size_t{8} << 20);

// The answer limit of the call to `pathAndQuery`.
size_t answerLimit(std::string_view pathAndQuery) {
  std::string_view path = pathAndQuery.substr(0, pathAndQuery.find('?'));
  if (path == "/cgi-bin/draft/batchget" || path == "/cgi-bin/draft/get") return kDraftAnswerBytes;
  return kAnswerBytes;
}

// The last element of a path, as a file name for the multipart part.
std::string lastPathElement(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return ".";
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || path.size() == 1) return std::string(path);
  return std::string(path.substr(slash + 1));
}

// The result of sending: nothing was sent (refusal at the step refusedAt),
// no answer arrived (noResponse), or an answer began and `body` holds what
// was read, with readFailure set when reading it broke off and tooLarge
// when it went beyond the call's limit.
struct Exchange {
  http::Step refusedAt = http::Step::kNone;
  base::Error refusal;
  base::Error noResponse;
  base::Error readFailure;
  base::Error tooLarge;
  std::string body;
};

// Answers that mean the token in hand is no longer accepted.
bool isExpiredTokenCode(int64_t code) { return code == 40001 || code == 42001; }

int64_t epochSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// `value` percent-encoded for a query (RFC 3986 unreserved characters kept).
std::string queryEscape(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

class httpClient final : public WeChatClient {
 public:
  httpClient(Credentials creds, ClientOptions options)
      : creds_(std::move(creds)),
        apiBaseSetting_(std::move(options.apiBase)),
        timeout_(options.timeout),
        now_(options.now ? std::move(options.now) : [] { return Clock::now(); }),
        cacheDir_(std::move(options.cacheDir)) {}

  std::expected<std::string, base::Error> AccessToken() override { return obtainToken(false); }
  std::string TokenSource() const override { return tokenSource_; }

  std::expected<std::string, base::Error> UploadContentImage(const std::string& path) override {
    auto bytes = readUpload(path);
    if (!bytes) return std::unexpected(bytes.error());
    return UploadContentImageData(lastPathElement(path), *bytes);
  }

  std::expected<UploadedMaterial, base::Error> UploadMaterial(const std::string& path) override {
    auto bytes = readUpload(path);
    if (!bytes) return std::unexpected(bytes.error());
    return UploadMaterialData(lastPathElement(path), *bytes);
  }

  std::expected<std::string, base::Error> UploadContentImageData(const std::string& fileName,
                                                                 std::string_view bytes) override {
    auto media = cachedUpload("image", bytes, [&]() -> std::expected<CachedMedia, base::Error> {
      auto body = withToken([&](const std::string& token) -> Attempt<std::string> {
        auto answer = postMultipart("/cgi-bin/media/uploadimg?access_token=" + queryEscape(token),
                                    "upload content image", fileName, bytes, token);
        if (!answer) return {std::unexpected(answer.error()), 0};
        auto decoded = decodeUploadImgResponse(*answer);
        if (!decoded) {
          return {std::unexpected(
                      base::makeError<APIError>("decode uploadimg response", decoded.error())),
                  0};
        }
        if (decoded->URL.empty()) {
          return {std::unexpected(base::makeError<APIError>(
                      "upload content image", decoded->ErrCode, clean(decoded->ErrMsg, token))),
                  decoded->ErrCode};
        }
        auto url = wechatImageURL(decoded->URL);
        if (!url) {
          return {std::unexpected(base::makeError<APIError>(
                      "upload content image", base::wrap(url.error(), "uploadimg answer"))),
                  0};
        }
        return {std::move(*url), 0};
      });
      if (!body) return std::unexpected(body.error());
      return CachedMedia{*body, ""};
    });
    if (!media) return std::unexpected(media.error());
    return media->url;
  }

  std::expected<UploadedMaterial, base::Error> UploadMaterialData(const std::string& fileName,
                                                                  std::string_view bytes) override {
    auto media = cachedUpload("material", bytes, [&]() -> std::expected<CachedMedia, base::Error> {
      auto uploaded = withToken([&](const std::string& token) -> Attempt<UploadedMaterial> {
        auto answer = postMultipart(
            "/cgi-bin/material/add_material?access_token=" + queryEscape(token) + "&type=image",
            "upload material", fileName, bytes, token);
        if (!answer) return {std::unexpected(answer.error()), 0};
        auto decoded = decodeAddMaterialResponse(*answer);
        if (!decoded) {
          return {std::unexpected(
                      base::makeError<APIError>("decode add_material response", decoded.error())),
                  0};
        }
        if (decoded->MediaID.empty()) {
          return {std::unexpected(base::makeError<APIError>("upload material", decoded->ErrCode,
                                                            clean(decoded->ErrMsg, token))),
                  decoded->ErrCode};
        }
        // A material without a URL still serves as a cover.
        if (decoded->URL.empty()) return {UploadedMaterial{decoded->MediaID, ""}, 0};
        auto url = wechatImageURL(decoded->URL);
        if (!url) {
          return {std::unexpected(base::makeError<APIError>(
                      "upload material", base::wrap(url.error(), "add_material answer"))),
                  0};
        }
        return {UploadedMaterial{decoded->MediaID, std::move(*url)}, 0};
      });
      if (!uploaded) return std::unexpected(uploaded.error());
      return CachedMedia{uploaded->URL, uploaded->MediaID};
    });
    if (!media) return std::unexpected(media.error());
    return UploadedMaterial{media->mediaId, media->url};
  }

  bool IsUploaded(bool material, std::string_view bytes) override {
    if (cacheDir_.empty() || creds_.AppID.empty()) return false;
    return MediaCache(cacheDir_, creds_.AppID)
        .has(material ? "material" : "image", sha256Hex(bytes));
  }

  AddDraftResult AddDraft(const std::vector<DraftArticle>& articles) override {
    auto payload = marshalNoEscape(draftAddRequest(articles));
    if (!payload) {
      // The token is still obtained first, so that missing credentials are
      // what a caller hears about.
      auto token = AccessToken();
      if (!token) return AddDraftResult{std::unexpected(token.error()), std::nullopt};
      return AddDraftResult{
          std::unexpected(base::makeError<APIError>("marshal draft", payload.error())),
          std::nullopt};
    }
    JSONCall call = postJSONWithToken(
        "/cgi-bin/draft/add", *payload,
        {"build draft request", "create draft", "decode draft response", "create draft"});
    if (!call.body) return AddDraftResult{std::unexpected(call.body.error()), std::move(call.raw)};
    auto decoded = decodeDraftAddResponse(*call.body);
    if (!decoded) {
      return AddDraftResult{
          std::unexpected(base::makeError<APIError>("decode draft response", decoded.error())),
          std::move(call.raw)};
    }
    if (decoded->MediaID.empty()) {
      return AddDraftResult{std::unexpected(base::makeError<APIError>(
                                "create draft", 0, "missing media_id in response")),
                            std::move(call.raw)};
    }
    return AddDraftResult{decoded->MediaID, std::move(call.raw)};
  }

  std::expected<std::string, base::Error> PostJSON(const std::string& op, const std::string& path,
                                                   const std::string& body) override {
    JSONCall call = postJSONWithToken(
        path, body, {"build " + op + " request", op, "decode " + op + " response", op});
    if (!call.body) return std::unexpected(call.body.error());
    return std::move(*call.body);
  }

 private:
  // One try of a call that needs a token, with WeChat's error code when it
  // answered with one, so that an expired token can be told apart.
  template <class T>
  struct Attempt {
    std::expected<T, base::Error> result;
    int64_t errCode = 0;
  };

  // Runs `call` with the token; when WeChat answers that the token has
  // expired or is invalid, forgets it, obtains another and runs `call` once
  // more. A configured token is the user's to renew: it is not retried.
  template <class Call>
  auto withToken(Call call) -> decltype(call(std::string()).result) {
    auto token = AccessToken();
    if (!token) return std::unexpected(token.error());
    auto first = call(*token);
    if (first.result || !isExpiredTokenCode(first.errCode) || !creds_.AccessToken.empty()) {
      return std::move(first.result);
    }
    forget(*token);
    auto fresh = obtainToken(false);
    // The stable token endpoint hands out the same token until it expires;
    // the same token again means only a forced refresh can replace it.
    if (fresh && *fresh == *token) {
      forget(*token);
      fresh = obtainToken(true);
    }
    if (!fresh) return std::unexpected(fresh.error());
    return std::move(call(*fresh).result);
  }

  // The names of the steps of a JSON call, for its errors.
  struct JSONOps {
    std::string build, send, decode, answer;
  };
  struct JSONCall {
    std::expected<std::string, base::Error> body;  // the answer when errcode is 0
    std::optional<std::string> raw;                // any answer received
  };

  // POSTs `payload` to `path` with the token in the query. Success is an
  // answer whose errcode is 0 or absent.
  JSONCall postJSONWithToken(const std::string& path, const std::string& payload,
                             const JSONOps& ops) {
    std::optional<std::string> raw;
    auto body = withToken([&](const std::string& token) -> Attempt<std::string> {
      auto sender = transport();
      if (!sender) return {std::unexpected(sender.error()), 0};
      auto request = newRequest(path + "?access_token=" + queryEscape(token));
      if (!request)
        return {std::unexpected(base::makeError<NetworkError>(ops.build, request.error())), 0};
      setJsonBody(*request, payload);
      // A read that breaks off is not reported on its own: the bytes read
      // so far fail to decode below.
      Exchange answer = perform(**sender, *request, token);
      if (answer.refusal)
        return {std::unexpected(base::makeError<NetworkError>(ops.build, answer.refusal)), 0};
      if (answer.noResponse) {
        raw.reset();
        return {std::unexpected(base::makeError<NetworkError>(ops.send, answer.noResponse)), 0};
      }
      raw = answer.body;
      if (answer.tooLarge)
        return {std::unexpected(base::makeError<APIError>(ops.answer, answer.tooLarge)), 0};
      auto decoded = decodeErrorResponse(answer.body);
      if (!decoded)
        return {std::unexpected(base::makeError<APIError>(ops.decode, decoded.error())), 0};
      if (decoded->ErrCode != 0) {
        return {std::unexpected(base::makeError<APIError>(ops.answer, decoded->ErrCode,
                                                          clean(decoded->ErrMsg, token))),
                decoded->ErrCode};
      }
      return {std::move(answer.body), 0};
    });
    return JSONCall{std::move(body), std::move(raw)};
  }

  std::expected<std::string, base::Error> obtainToken(bool forceRefresh) {
    if (!creds_.AccessToken.empty()) {
      tokenSource_ = "configured";
      return creds_.AccessToken;
    }
    if (creds_.AppID.empty() || creds_.AppSecret.empty()) {
      return std::unexpected(base::makeError<AuthError>("missing app_id or app_secret"));
    }
    // Held for the whole fetch: concurrent callers wait and then find the
    // fresh token in the cache instead of fetching their own.
    std::lock_guard<std::mutex> lock(mu_);
    if (!forceRefresh && !cachedToken_.empty() && now_() < tokenExpiry_) return cachedToken_;

    int64_t now = epochSeconds();
    bool requested = false;
    auto fetch = [&] {
      requested = true;
      return fetchStableToken(forceRefresh, now);
    };
    std::expected<CachedToken, base::Error> fetched;
    if (cacheDir_.empty()) {
      fetched = fetch();
    } else {
      // The file is shared by every run for this app ID; its lock makes
      // parallel runs wait for the one that fetches.
      TokenCacheFile file(cacheDir_, creds_.AppID);
      fetched = forceRefresh ? file.getOrFetch(now, INT64_MAX / 2, fetch)
                             : file.getOrFetch(now, kTokenMargin.count(), fetch);
    }
    if (!fetched) return std::unexpected(fetched.error());
    tokenSource_ = requested ? "fetched" : "cached";
    cachedToken_ = fetched->token;
    tokenExpiry_ = now_() + std::chrono::seconds(fetched->expiresAt - now) - kTokenMargin;
    return cachedToken_;
  }

  // Forgets `token` in memory and in the shared cache file.
  void forget(const std::string& token) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (cachedToken_ == token) cachedToken_.clear();
    }
    if (!cacheDir_.empty()) TokenCacheFile(cacheDir_, creds_.AppID).drop(token);
  }

  // POST /cgi-bin/stable_token: every caller gets the same token until it
  // expires, so that parallel runs and the account's other services do not
  // revoke each other's tokens as /cgi-bin/token would.
  std::expected<CachedToken, base::Error> fetchStableToken(bool forceRefresh, int64_t now) {
    nlohmann::ordered_json body = {{"grant_type", "client_credential"},
                                   {"appid", creds_.AppID},
                                   {"secret", creds_.AppSecret},
                                   {"force_refresh", forceRefresh}};
    auto sender = transport();
    if (!sender) return std::unexpected(sender.error());
    auto payload = marshalNoEscape(body);
    auto request = newRequest("/cgi-bin/stable_token");
    if (!payload) request = std::unexpected(payload.error());
    if (!request) {
      return std::unexpected(base::makeError<NetworkError>("build token request", request.error()));
    }
    setJsonBody(*request, *payload);
    Exchange answer = perform(**sender, *request, "");
    if (answer.refusal) {
      return std::unexpected(base::makeError<NetworkError>("build token request", answer.refusal));
    }
    if (answer.noResponse) {
      return std::unexpected(base::makeError<NetworkError>("get access_token", answer.noResponse));
    }
    if (answer.tooLarge) {
      return std::unexpected(base::makeError<APIError>("get access_token", answer.tooLarge));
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
    return CachedToken{decoded->AccessToken, now + lifetime};
  }

  // An upload answered from the media cache when this app ID uploaded the
  // same bytes before; without an app ID or a cache directory, always sent.
  std::expected<CachedMedia, base::Error> cachedUpload(
      std::string_view kind, std::string_view bytes,
      const std::function<std::expected<CachedMedia, base::Error>()>& upload) {
    if (cacheDir_.empty() || creds_.AppID.empty()) return upload();
    bool hit = false;
    MediaCache cache(cacheDir_, creds_.AppID);
    const std::string hash = sha256Hex(bytes);
    auto media = cache.getOrUpload(kind, hash, upload, &hit);
    // A cache that cannot be used must not stop the upload itself.
    if (!media && !media.error().find<APIError>() && !media.error().find<NetworkError>() &&
        !media.error().find<AuthError>() && !media.error().find<FileError>()) {
      return upload();
    }
    if (!media || !hit) return media;
    // What the cache file says is checked like an answer: the file may have
    // been written by another program or an older version.
    auto url = wechatImageURL(media->url);
    if (!url) {
      std::string entry = cacheDir_ + "/wechat-media-" + appKey(creds_.AppID) + "/" +
                          std::string(kind) + "-" + hash + ".json";
      return std::unexpected(base::makeError<APIError>(
          kind == "material" ? "upload material" : "upload content image",
          base::wrap(url.error(), "media cache entry %s (delete it to upload the image again)",
                     entry.c_str())));
    }
    media->url = std::move(*url);
    return media;
  }

  // WeChat's own message, shown in errors and envelopes: an answer that
  // echoes the request (a relay, a misbehaving server) must not reveal the
  // secret or the token through it.
  std::string clean(std::string message, std::string_view token = {}) const {
    return redactValues(std::move(message), {creds_.AppSecret, creds_.AccessToken, token});
  }

  // A file to upload, read whole but only when it is a regular file of at
  // most WeChat's largest image size. The token comes first, so that
  // missing credentials are what a caller hears about.
  std::expected<std::string, base::Error> readUpload(const std::string& path) {
    auto token = AccessToken();
    if (!token) return std::unexpected(token.error());
    auto bytes = readRegularFile(path, static_cast<size_t>(limits::kMaterialImageBytes.value));
    if (bytes) return bytes;
    // The path is already in FileError's text: the cause keeps only the reason.
    base::Error cause = bytes.error();
    if (const auto* sys = cause.find<base::SystemError>()) {
      cause = base::makeError<base::SystemError>(base::errnoText(sys->code()), sys->code());
    } else {
      std::string text = cause.text();
      if (text.starts_with(path + ": ")) text.erase(0, path.size() + 2);
      cause = base::newError(text);
    }
    return std::unexpected(base::makeError<FileError>(path, cause));
  }

  // The upload step shared by both kinds of image: one "media" part holding
  // the bytes. Returns the answer body; an answer too large to be one is an
  // APIError of `op`.
  std::expected<std::string, base::Error> postMultipart(const std::string& pathAndQuery,
                                                        const std::string& op,
                                                        const std::string& fileName,
                                                        std::string_view content,
                                                        const std::string& token) {
    auto sender = transport();
    if (!sender) return std::unexpected(sender.error());
    auto request = newRequest(pathAndQuery);
    if (!request) {
      return std::unexpected(
          base::makeError<NetworkError>("build upload request", request.error()));
    }
    request->part = http::FilePart{"media", fileName, "application/octet-stream", content};

    Exchange answer = perform(**sender, *request, token);
    switch (answer.refusedAt) {
      case http::Step::kBuild:
        return std::unexpected(
            base::makeError<NetworkError>("build upload request", answer.refusal));
      case http::Step::kCreatePart:
        return std::unexpected(base::makeError<APIError>("create multipart", answer.refusal));
      case http::Step::kPartData:
        return std::unexpected(base::makeError<APIError>("copy file to multipart", answer.refusal));
      case http::Step::kAttachForm:
        return std::unexpected(base::makeError<APIError>("close multipart", answer.refusal));
      case http::Step::kNone:
      case http::Step::kSend:
        break;
    }
    if (answer.noResponse) {
      return std::unexpected(base::makeError<NetworkError>("upload", answer.noResponse));
    }
    if (answer.tooLarge) return std::unexpected(base::makeError<APIError>(op, answer.tooLarge));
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
  std::expected<http::Request, base::Error> newRequest(const std::string& pathAndQuery) {
    const auto& base = apiBase();
    if (!base) return std::unexpected(base.error());
    http::Request request;
    request.url = *base + pathAndQuery;
    // An empty Expect header stops curl from waiting for "100 Continue".
    request.headers = {"Expect:"};
    request.timeout = timeout_;
    // Plain http is only allowed to loopback; a proxy would carry the
    // credentials across the network in the clear.
    request.noProxy = strncasecmp(request.url.c_str(), "http://", 7) == 0;
    request.maxAnswerBytes = answerLimit(pathAndQuery);
    return request;
  }

  static void setJsonBody(http::Request& request, const std::string& payload) {
    request.headers.emplace_back("Content-Type: application/json; charset=utf-8");
    request.body = payload;
  }

  // The HTTP module, opened by the first request. When it is missing nothing
  // was sent: its error is one of its own, never a network error.
  static std::expected<http::Transport*, base::Error> transport() {
    return plugin::httpTransport();
  }

  // The API base, checked by the first request (with the HTTP module's URL
  // parser, so the module must be open).
  const std::expected<std::string, base::Error>& apiBase() {
    std::call_once(apiBaseChecked_, [this] { apiBase_ = resolveAPIBase(apiBaseSetting_); });
    return apiBase_;
  }

  Exchange perform(http::Transport& transport, const http::Request& request,
                   std::string_view token) {
    Exchange out;
    http::Response response = transport.post(request);
    out.body = std::move(response.body);
    if (response.failedAt == http::Step::kNone) return out;
    if (response.failedAt != http::Step::kSend) {
      out.refusedAt = response.failedAt;
      out.refusal = base::newError(std::move(response.error));
      return out;
    }
    if (response.tooLarge) {
      out.tooLarge = base::errorf("answer larger than %zu bytes, the most read for this call",
                                  request.maxAnswerBytes);
      return out;
    }
    base::Error err = base::newError(
        redactSecrets(std::move(response.error), {creds_.AppSecret, creds_.AccessToken, token}));
    if (response.status == 0) {
      out.noResponse = err;
    } else {
      out.readFailure = err;
    }
    return out;
  }

  const Credentials creds_;
  const std::string apiBaseSetting_;
  std::once_flag apiBaseChecked_;
  std::expected<std::string, base::Error> apiBase_;
  const std::chrono::milliseconds timeout_;
  const std::function<Clock::time_point()> now_;
  const std::string cacheDir_;  // empty: tokens and uploads are not kept on disk

  std::mutex mu_;  // guards cachedToken_ and tokenExpiry_
  std::string cachedToken_;
  Clock::time_point tokenExpiry_;
  std::string tokenSource_;
};

}  // namespace

std::unique_ptr<WeChatClient> newClientWithOptions(const Credentials& creds,
                                                   ClientOptions options) {
  return std::make_unique<httpClient>(creds, std::move(options));
}

std::unique_ptr<WeChatClient> NewClient(const Credentials& creds) {
  ClientOptions options;
  if (const char* base = std::getenv(kAPIBaseEnv)) options.apiBase = base;
  // Without a home directory the caches live in memory for this run only.
  if (auto dir = defaultCacheDir()) options.cacheDir = *dir;
  return newClientWithOptions(creds, std::move(options));
}

}  // namespace quillo::wechat
