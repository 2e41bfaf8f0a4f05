// The files that WeChat state is kept in between runs: one access-token file
// and one directory of uploaded media per app ID, in the user's quillo
// directory. Every file is owner-only (0600) in an owner-only folder,
// replaced atomically and read or written only under its lock, so parallel
// runs share one token and upload each image once. An entry or lock that
// is a symbolic link is never followed: an entry is replaced, a lock
// refused.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/sha256.h"

namespace quillo::wechat {

// The hex SHA-256 of `bytes`: what identifies an uploaded image.
using base::sha256Hex;

// The user's quillo directory (~/.quillo), where NewClient keeps its caches.
std::expected<std::string, base::Error> defaultCacheDir();

// The cache file name part for an app ID: the ID itself when it is a plain
// word (letters, digits, '-', '_'), else a hash of it, so that no app ID
// can name a path outside the cache directory.
std::string appKey(std::string_view appId);

struct CachedToken {
  std::string token;
  int64_t expiresAt = 0;  // seconds since the epoch
};

// <dir>/wechat-token-<appKey>.json.
class TokenCacheFile {
 public:
  TokenCacheFile(std::string dir, std::string_view appId);

  // The cached token when it is still good at `now` (seconds since the
  // epoch) with `margin` seconds to spare; otherwise calls `fetch` while
  // holding the lock, stores its answer and returns it. Concurrent runs
  // therefore wait for the one that fetches and then use its token.
  std::expected<CachedToken, base::Error> getOrFetch(
      int64_t now, int64_t margin,
      const std::function<std::expected<CachedToken, base::Error>()>& fetch) const;

  // Forgets `token` if the file still holds it (another run may already have
  // stored a newer one).
  void drop(std::string_view token) const;

  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

// What WeChat answered for one uploaded image.
struct CachedMedia {
  std::string url;
  std::string mediaId;  // empty for content images
};

// <dir>/wechat-media-<appKey>/<kind>-<sha256>.json, one file per image and
// kind ("image" for content images, "material" for permanent material).
class MediaCache {
 public:
  MediaCache(std::string dir, std::string_view appId);

  // The cached answer for (kind, hash) when there is one; otherwise calls
  // `upload` while holding that image's lock and stores its answer. `hit`
  // tells which happened.
  std::expected<CachedMedia, base::Error> getOrUpload(
      std::string_view kind, const std::string& hash,
      const std::function<std::expected<CachedMedia, base::Error>()>& upload, bool* hit) const;

  // Whether getOrUpload would answer (kind, hash) from the cache now. Records
  // are replaced atomically, so no lock is needed to look; another run may
  // still add one a moment later.
  bool has(std::string_view kind, const std::string& hash) const;

 private:
  std::string dir_;
};

// <dir>/wechat-media-<appKey>/publication-<sha256 of the draft's media ID>.json:
// the publication this machine submitted for a draft, beside what it
// uploaded for the same account.
class PublicationCache {
 public:
  PublicationCache(std::string dir, std::string_view appId);

  // Calls `submit` with the publish ID recorded for the draft (empty when
  // none) while holding the draft's lock, and records the publish ID it
  // answers with, so that parallel runs never submit one draft twice.
  std::expected<std::string, base::Error> submitOnce(
      const std::string& mediaID,
      const std::function<std::expected<std::string, base::Error>(const std::string& recorded)>&
          submit) const;

 private:
  std::string dir_;
};

}  // namespace quillo::wechat
