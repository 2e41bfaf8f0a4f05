/*
 * Finds where quillo's configuration lives. The home directory comes from $HOME, or else from the
 * user database, and the user's directory, file, themes folder and diagram cache are all joined
 * under it, so each one fails with homeDir's error when no home is known. The project file is a
 * path relative to the working directory and needs no home.
 */
#include "config/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/file.h"

namespace quillo::config {

std::expected<std::string, base::Error> homeDir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  // sysconf gives -1 when the limit is indeterminate, and the buffer then falls back to 16384
  // bytes.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  // A zero return with found still null means this uid has no entry; an entry whose home directory
  // is empty falls through to the same error.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return std::string(found->pw_dir);
  }
  return std::unexpected(
      base::newError("home directory unknown: $HOME is not set and the user database has no "
                     "home directory for this user"));
}

std::expected<std::string, base::Error> UserConfigDir() {
  auto home = homeDir();
  // The error is returned unchanged, and each builder below repeats this.
  if (!home) return home;
  return joinPath(*home, ".quillo");
}

std::expected<std::string, base::Error> UserConfigPath() {
  auto dir = UserConfigDir();
  if (!dir) return dir;
  return joinPath(*dir, "config.yaml");
}

std::expected<std::string, base::Error> UserThemesDir() {
  auto dir = UserConfigDir();
  if (!dir) return dir;
  return joinPath(*dir, "themes");
}

std::expected<std::string, base::Error> UserDiagramCacheDir() {
  auto dir = UserConfigDir();
  if (!dir) return dir;
  return joinPath(joinPath(*dir, "cache"), "diagrams");
}

std::string ProjectConfigPath() { return joinPath(".quillo", "config.yaml"); }

std::expected<std::string, base::Error> resolveInitPath(bool local) {
  if (local) return ProjectConfigPath();
  return UserConfigPath();
}

bool FileExists(const std::string& path) { return base::fileExists(path); }

std::expected<bool, base::Error> configFilePresent(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a file counts as present and a directory counts as
  // absent, not as an error.
  if (stat(path.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return std::unexpected(base::systemError("stat " + path, errno));
}

}  // namespace quillo::config
