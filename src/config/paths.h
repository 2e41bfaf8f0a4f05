// Where configuration files live, and the small path helpers loading and
// writing share.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/path.h"

namespace quillo::config {

// The user's home directory: $HOME when set and not empty, else the home
// directory of the user database entry for this user.
std::expected<std::string, base::Error> homeDir();

// <home>/.quillo, <home>/.quillo/config.yaml and <home>/.quillo/themes.
std::expected<std::string, base::Error> UserConfigDir();
std::expected<std::string, base::Error> UserConfigPath();
std::expected<std::string, base::Error> UserThemesDir();

// <home>/.quillo/cache/diagrams, where drawn diagrams are kept between runs.
std::expected<std::string, base::Error> UserDiagramCacheDir();

// The names of the WeChat caches in the user's quillo directory: the
// access-token files "wechat-token-<app>.json" and the upload folders
// "wechat-media-<app>/". Named here so that what writes them and what
// protects them agree.
inline constexpr std::string_view kTokenCachePrefix = "wechat-token-";
inline constexpr std::string_view kMediaCachePrefix = "wechat-media-";

// .quillo/config.yaml, relative to the working directory.
std::string ProjectConfigPath();

// The file `init` and `config set` write: the project file with `local`,
// else the user file (which needs a home directory).
std::expected<std::string, base::Error> resolveInitPath(bool local);

// True when `path` can be examined (following symbolic links) and is not a
// directory.
bool FileExists(const std::string& path);

// Like FileExists, but only a path that is missing (or under something
// that is not a directory) counts as absent: one that cannot be examined,
// say in a folder this user may not search, is an error ("stat <path>:
// permission denied"), so loading never skips a file it cannot see.
std::expected<bool, base::Error> configFilePresent(const std::string& path);

// The lexical path helpers loading and writing use (base/path.h).
using base::cleanPath;
using base::dirName;
using base::joinPath;

}  // namespace quillo::config
