// quillo's own files: the configuration files (the one chosen with
// --config, the user's and the project's), the WeChat access-token and
// upload caches beside the user's configuration, and the lock of each.
// No command writes its output over one of them (the credentials would be
// gone) nor reads one as an article (the secret would be echoed back).
#pragma once

#include <string>
#include <string_view>

namespace quillo::config {

enum class OwnFile {
  kNone,
  kConfiguration,
  kTokenCache,
  kUploadCache,
};

// Which of quillo's own files `path` is, by identity rather than by
// spelling: symbolic links are followed as a write would follow them (a
// last element that is a dangling link included), "." and ".." resolved,
// and an existing file is compared by device and inode, so a hard link is
// recognised too; a path that does not exist yet is compared by its
// resolved folder and name. A lock counts as the file it locks.
// `explicitConfig` is the file given with --config, empty when none was.
OwnFile ownFileAt(const std::string& path, const std::string& explicitConfig);

// How messages name each kind: "configuration", "access token cache",
// "upload cache".
std::string_view ownFileName(OwnFile kind);

}  // namespace quillo::config
