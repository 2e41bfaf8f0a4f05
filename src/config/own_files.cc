#include "config/own_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "config/file_lock.h"
#include "config/paths.h"

namespace quillo::config {
namespace {

namespace fs = std::filesystem;

// Enough for any real chain of links; a longer one is a loop.
constexpr int kMaxLinkHops = 40;

// Where writing `path` would land: every existing element resolved (links,
// ".", ".."), the missing rest taken as written, and a last element that is
// a link to nothing followed, since a write creates that link's target.
fs::path landing(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) return fs::path(path).lexically_normal();
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    fs::path resolved = fs::weakly_canonical(p, ec);
    if (ec) return p.lexically_normal();
    p = resolved.has_filename() ? resolved : resolved.parent_path();
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    fs::path target = fs::read_symlink(p, ec);
    if (ec) return p;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return p;
}

struct Identity {
  dev_t dev;
  ino_t ino;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(const struct stat& st) { return Identity{st.st_dev, st.st_ino}; }

// The file at `p`, links followed; none when it cannot be examined.
std::optional<Identity> identity(const fs::path& p) {
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return std::nullopt;
  return identityOf(st);
}

// Two resolved folders are one when their paths agree or, both existing,
// they are the same directory (a bind mount, another spelling).
bool sameFolder(const fs::path& a, const fs::path& b) {
  if (a == b) return true;
  std::optional<Identity> ia = identity(a);
  return ia && ia == identity(b);
}

bool samePlace(const fs::path& a, const fs::path& b) {
  return a.filename() == b.filename() && sameFolder(a.parent_path(), b.parent_path());
}

// Whether a configuration file, or its lock, is at `place` or is `file`.
// The lock sits beside the real file, or beside the name as given when
// that cannot be resolved: both are protected.
bool isConfiguration(const fs::path& place, const std::optional<Identity>& file,
                     const std::string& explicitConfig) {
  std::vector<std::string> configs;
  if (!explicitConfig.empty()) configs.push_back(explicitConfig);
  if (auto user = UserConfigPath()) configs.push_back(*user);
  configs.push_back(ProjectConfigPath());
  const std::string lock(kLockSuffix);
  for (const std::string& config : configs) {
    const fs::path real = landing(config);
    for (const fs::path& candidate :
         {real, landing(real.string() + lock), landing(config + lock)}) {
      if (samePlace(place, candidate) || (file && file == identity(candidate))) return true;
    }
  }
  return false;
}

// The entries of `dir`, never following what they are.
template <class Visit>
bool anyEntry(const fs::path& dir, Visit visit) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (visit(it->path())) return true;
  }
  return false;
}

bool isEntry(const fs::path& entry, const Identity& file) {
  struct stat st;
  return lstat(entry.c_str(), &st) == 0 && identityOf(st) == file;
}

// Which cache holds another name of `file`: only a file with more than one
// hard link can be a cache entry under a name outside the caches.
OwnFile cacheEntryLinkedTo(const fs::path& cacheDir, const Identity& file) {
  OwnFile found = OwnFile::kNone;
  anyEntry(cacheDir, [&](const fs::path& entry) {
    const std::string name = entry.filename().string();
    if (name.starts_with(kTokenCachePrefix) && isEntry(entry, file)) {
      found = OwnFile::kTokenCache;
    } else if (name.starts_with(kMediaCachePrefix) &&
               anyEntry(entry, [&](const fs::path& e) { return isEntry(e, file); })) {
      found = OwnFile::kUploadCache;
    }
    return found != OwnFile::kNone;
  });
  return found;
}

}  // namespace

OwnFile ownFileAt(const std::string& path, const std::string& explicitConfig) {
  const fs::path place = landing(path);
  struct stat st;
  const bool exists = stat(place.c_str(), &st) == 0;
  const std::optional<Identity> file = exists ? identityOf(st) : std::nullopt;
  if (isConfiguration(place, file, explicitConfig)) return OwnFile::kConfiguration;

  // The caches live beside the user's configuration whichever file --config
  // names; without a home directory there are none.
  auto dir = UserConfigDir();
  if (!dir) return OwnFile::kNone;
  const fs::path cacheDir = landing(*dir);
  const fs::path folder = place.parent_path();
  const std::string name = place.filename().string();
  if (name.starts_with(kTokenCachePrefix) && sameFolder(folder, cacheDir)) {
    return OwnFile::kTokenCache;
  }
  if (folder.filename().string().starts_with(kMediaCachePrefix) &&
      sameFolder(folder.parent_path(), cacheDir)) {
    return OwnFile::kUploadCache;
  }
  if (exists && S_ISREG(st.st_mode) && st.st_nlink > 1) return cacheEntryLinkedTo(cacheDir, *file);
  return OwnFile::kNone;
}

std::string_view ownFileName(OwnFile kind) {
  switch (kind) {
    case OwnFile::kConfiguration:
      return "configuration";
    case OwnFile::kTokenCache:
      return "access token cache";
    case OwnFile::kUploadCache:
      return "upload cache";
    case OwnFile::kNone:
      break;
  }
  return "";
}

}  // namespace quillo::config
