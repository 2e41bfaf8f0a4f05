// The client for the WeChat Official Account HTTP API: access tokens (from
// the stable token endpoint, shared by every run for an app ID through a
// cache file until shortly before they expire), content-image and material
// uploads (each distinct image once per app ID), draft creation and any
// other JSON call. Every failure is one of the records in
// wechat/errors.h; no error text ever carries the app secret or a token.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quillo::wechat {

// The account's credentials. A non-empty AccessToken is used unchanged and no
// token is ever requested.
struct Credentials {
  std::string AppID;
  std::string AppSecret;
  std::string AccessToken;
};

// One article of a draft. Its JSON form writes the members in this order;
// author, digest, thumb_media_id and content_source_url only when not empty.
struct DraftArticle {
  std::string Title;
  std::string Author;
  std::string Digest;
  std::string Content;  // the article's HTML
  std::string ThumbMediaID;
  int64_t ShowCoverPic = 0;
  std::string ContentSourceURL;
};

// An uploaded cover image: its media ID and the URL WeChat gave (may be empty).
struct UploadedMaterial {
  std::string MediaID;
  std::string URL;
};

// The outcome of AddDraft. `raw` is WeChat's answer body byte for byte; it is
// present whenever an answer arrived, also when the answer reports a failure.
struct AddDraftResult {
  std::expected<std::string, base::Error> mediaId;
  std::optional<std::string> raw;
};

class WeChatClient {
 public:
  virtual ~WeChatClient() = default;

  virtual std::expected<std::string, base::Error> AccessToken() = 0;
  // Where the last token AccessToken gave came from: "configured" (given as
  // it is), "cached" (an earlier run's, still good) or "fetched" (asked of
  // WeChat by this client); empty before any token was obtained.
  virtual std::string TokenSource() const { return ""; }
  virtual AddDraftResult AddDraft(const std::vector<DraftArticle>& articles) = 0;
  // Uploads an image for use inside an article body; returns its URL.
  virtual std::expected<std::string, base::Error> UploadContentImage(const std::string& path) = 0;
  // Uploads a permanent image (a cover); returns its media ID and URL.
  virtual std::expected<UploadedMaterial, base::Error> UploadMaterial(const std::string& path) = 0;

  // The same two uploads from bytes already in memory; `fileName` is the
  // multipart part's file name, whose extension WeChat compares with the
  // bytes. Bytes this app ID uploaded before are not sent again.
  virtual std::expected<std::string, base::Error> UploadContentImageData(
      const std::string& fileName, std::string_view bytes) = 0;
  virtual std::expected<UploadedMaterial, base::Error> UploadMaterialData(
      const std::string& fileName, std::string_view bytes) = 0;
  // Whether these bytes would be answered from the upload cache instead of
  // being sent (`material`: as permanent material, else as a content image).
  // Only for telling a person what happens; the upload calls decide.
  virtual bool IsUploaded(bool material, std::string_view bytes) {
    (void)material;
    (void)bytes;
    return false;
  }

  // POSTs the JSON `body` to `path` (such as "/cgi-bin/draft/get") with the
  // token, and returns WeChat's answer when its errcode is 0 or absent.
  // Errors name `op`. An answer that the token expired is retried once with
  // a new token, as every call of this client is.
  virtual std::expected<std::string, base::Error> PostJSON(const std::string& op,
                                                           const std::string& path,
                                                           const std::string& body) = 0;
};

// The environment variable that replaces the HTTPS API endpoint, for tests
// and for users behind a relay. Plain http:// is accepted only for a
// loopback host so that credentials never cross a network in the clear.
inline constexpr const char* kAPIBaseEnv = "QUILLO_WECHAT_API_BASE";

// A client with the API base from kAPIBaseEnv (else the WeChat endpoint), a
// 30-second limit per request and its caches in the user's quillo directory.
// Sends nothing. A base
// that is refused is reported by the first request as a NetworkError.
std::unique_ptr<WeChatClient> NewClient(const Credentials& creds);

// Test seam: everything NewClient takes from the environment and the clock.
struct ClientOptions {
  std::string apiBase;  // empty: the WeChat endpoint; checked like kAPIBaseEnv
  std::chrono::milliseconds timeout{30000};
  // The clock the token cache uses; empty means the steady clock.
  std::function<std::chrono::steady_clock::time_point()> now;
  // Where the token and upload caches are shared with other runs; empty:
  // in memory, for this client only.
  std::string cacheDir;
};
std::unique_ptr<WeChatClient> newClientWithOptions(const Credentials& creds, ClientOptions options);

}  // namespace quillo::wechat
