#include "wechat/cache_files.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include "base/file.h"
#include "config/file_lock.h"
#include "config/paths.h"
#include "wechat/image_source.h"

namespace quillo::wechat {

namespace {

constexpr mode_t kDirMode = 0700;
constexpr mode_t kFileMode = 0600;
// Far above any record written here; a larger file is not ours.
constexpr size_t kMaxCacheFileBytes = 64 * 1024;

// The JSON object in `path`; empty when the file is missing or unreadable,
// which only means the cache has nothing to offer.
nlohmann::json readRecord(const std::string& path) {
  auto text = readRegularFile(path, kMaxCacheFileBytes);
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
  return base::writeFileAtomic(path, record.dump() + "\n", kFileMode);
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::expected<std::string, base::Error> defaultCacheDir() { return config::UserConfigDir(); }

std::string appKey(std::string_view appId) {
  bool plain = !appId.empty() && appId.size() <= 64;
  for (char c : appId) {
    plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
  }
  return plain ? std::string(appId) : "h" + sha256Hex(appId).substr(0, 32);
}

TokenCacheFile::TokenCacheFile(std::string dir, std::string_view appId)
    : dir_(std::move(dir)), path_(dir_ + "/wechat-token-" + appKey(appId) + ".json") {}

std::expected<CachedToken, base::Error> TokenCacheFile::getOrFetch(
    int64_t now, int64_t margin,
    const std::function<std::expected<CachedToken, base::Error>()>& fetch) const {
  if (auto made = base::makeDirs(dir_, kDirMode); !made) {
    return std::unexpected(base::wrap(made.error(), "create token cache dir"));
  }
  auto lock = config::FileLock::acquire(path_);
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
  auto lock = config::FileLock::acquire(path_);
  if (!lock) return;
  nlohmann::json record = readRecord(path_);
  if (text(record, "access_token") != token) return;
  (void)writeRecord(path_, nlohmann::json::object());
}

MediaCache::MediaCache(std::string dir, std::string_view appId)
    : dir_(std::move(dir) + "/wechat-media-" + appKey(appId)) {}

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
  if (auto made = base::makeDirs(dir_, kDirMode); !made) {
    return std::unexpected(base::wrap(made.error(), "create media cache dir"));
  }
  std::string path = dir_ + "/" + std::string(kind) + "-" + hash + ".json";
  auto lock = config::FileLock::acquire(path);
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

}  // namespace quillo::wechat
