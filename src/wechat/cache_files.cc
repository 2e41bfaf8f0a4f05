#include "wechat/cache_files.h"

#include <sys/stat.h>

#include <cctype>
#include <nlohmann/json.hpp>

#include "base/file.h"
#include "config/file_lock.h"
#include "config/paths.h"

namespace quillo::wechat {

namespace {

constexpr mode_t kFileMode = 0600;
// Far above any record written here; a larger file is not ours.
constexpr size_t kMaxCacheFileBytes = 64 * 1024;

// The JSON object in `path`; empty when the file is missing or unreadable,
// which only means the cache has nothing to offer. A symbolic link, a pipe
// or anything else but a regular file is not read (nor waited on): the
// next write replaces it.
nlohmann::json readRecord(const std::string& path) {
  auto text = base::readFileLimited(path, kMaxCacheFileBytes, base::Links::kRefuse);
  if (!text) return nlohmann::json();
  nlohmann::json value = nlohmann::json::parse(*text, nullptr, false);
  return value.is_object() ? value : nlohmann::json();
}

std::string text(const nlohmann::json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : "";
}

std::expected<void, base::Error> writeRecord(const std::string& path,
                                             const nlohmann::json& record) {
  return base::replaceFile(path, record.dump() + "\n", kFileMode);
}

// The cache folder, owner-only whatever it was, since it holds tokens. A
// cache folder of our own making that is a symbolic link is refused, so no
// entry is written where it points.
std::expected<void, base::Error> makeCacheDir(const std::string& dir, bool refuseLink) {
  struct stat st;
  if (refuseLink && lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    return std::unexpected(base::errorf("%s: is a symbolic link", dir.c_str()));
  }
  return base::makePrivateDir(dir);
}

std::expected<config::FileLock, base::Error> lockEntry(const std::string& path) {
  return config::FileLock::acquire(path, config::FileLock::Links::kAsGiven);
}

}  // namespace

std::expected<std::string, base::Error> defaultCacheDir() { return config::UserConfigDir(); }

std::string appKey(std::string_view appId) {
  bool plain = !appId.empty() && appId.size() <= 64;
  for (char c : appId) {
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
  }
  return plain ? std::string(appId) : "h" + sha256Hex(appId).substr(0, 32);
}

TokenCacheFile::TokenCacheFile(std::string dir, std::string_view appId)
    : dir_(std::move(dir)),
      path_(dir_ + "/" + std::string(config::kTokenCachePrefix) + appKey(appId) + ".json") {}

std::expected<CachedToken, base::Error> TokenCacheFile::getOrFetch(
    int64_t now, int64_t margin,
    const std::function<std::expected<CachedToken, base::Error>()>& fetch) const {
  if (auto made = makeCacheDir(dir_, false); !made) {
    return std::unexpected(base::wrap(made.error(), "create token cache dir"));
  }
  auto lock = lockEntry(path_);
  if (!lock) return std::unexpected(base::wrap(lock.error(), "lock token cache"));
  nlohmann::json record = readRecord(path_);
  CachedToken cached{text(record, "access_token"), 0};
  if (auto it = record.find("expires_at"); it != record.end() && it->is_number_integer()) {
    cached.expiresAt = it->get<int64_t>();
  }
  if (!cached.token.empty() && now < cached.expiresAt - margin) return cached;

  auto fresh = fetch();
  if (!fresh) return std::unexpected(fresh.error());
  nlohmann::json out = {{"access_token", fresh->token}, {"expires_at", fresh->expiresAt}};
  // A cache that cannot be written costs a token request next time, no more.
  (void)writeRecord(path_, out);
  return fresh;
}

void TokenCacheFile::drop(std::string_view token) const {
  auto lock = lockEntry(path_);
  if (!lock) return;
  nlohmann::json record = readRecord(path_);
  if (text(record, "access_token") != token) return;
  (void)writeRecord(path_, nlohmann::json::object());
}

MediaCache::MediaCache(std::string dir, std::string_view appId)
    : dir_(std::move(dir) + "/" + std::string(config::kMediaCachePrefix) + appKey(appId)) {}

namespace {

bool usableRecord(std::string_view kind, const CachedMedia& cached) {
  return !cached.url.empty() && (kind != "material" || !cached.mediaId.empty());
}

}  // namespace

bool MediaCache::has(std::string_view kind, const std::string& hash) const {
  nlohmann::json record = readRecord(dir_ + "/" + std::string(kind) + "-" + hash + ".json");
  return usableRecord(kind, CachedMedia{text(record, "url"), text(record, "media_id")});
}

std::expected<CachedMedia, base::Error> MediaCache::getOrUpload(
    std::string_view kind, const std::string& hash,
    const std::function<std::expected<CachedMedia, base::Error>()>& upload, bool* hit) const {
  *hit = false;
  if (auto made = makeCacheDir(dir_, true); !made) {
    return std::unexpected(base::wrap(made.error(), "create media cache dir"));
  }
  std::string path = dir_ + "/" + std::string(kind) + "-" + hash + ".json";
  auto lock = lockEntry(path);
  if (!lock) return std::unexpected(base::wrap(lock.error(), "lock media cache"));
  nlohmann::json record = readRecord(path);
  CachedMedia cached{text(record, "url"), text(record, "media_id")};
  if (usableRecord(kind, cached)) {
    *hit = true;
    return cached;
  }
  auto uploaded = upload();
  if (!uploaded) return std::unexpected(uploaded.error());
  (void)writeRecord(path, {{"url", uploaded->url}, {"media_id", uploaded->mediaId}});
  return uploaded;
}

PublicationCache::PublicationCache(std::string dir, std::string_view appId)
    : dir_(std::move(dir) + "/" + std::string(config::kMediaCachePrefix) + appKey(appId)) {}

std::expected<std::string, base::Error> PublicationCache::submitOnce(
    const std::string& mediaID,
    const std::function<std::expected<std::string, base::Error>(const std::string& recorded)>&
        submit) const {
  if (auto made = makeCacheDir(dir_, true); !made) {
    return std::unexpected(base::wrap(made.error(), "create publication cache dir"));
  }
  std::string path = dir_ + "/publication-" + sha256Hex(mediaID) + ".json";
  auto lock = lockEntry(path);
  if (!lock) return std::unexpected(base::wrap(lock.error(), "lock publication cache"));
  const std::string recorded = text(readRecord(path), "publish_id");
  auto publishID = submit(recorded);
  if (!publishID) return std::unexpected(publishID.error());
  // A record that cannot be written only loses the guard for next time.
  if (*publishID != recorded) (void)writeRecord(path, {{"publish_id", *publishID}});
  return publishID;
}

}  // namespace quillo::wechat
