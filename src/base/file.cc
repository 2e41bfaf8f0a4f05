#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/ascii.h"

namespace quillo::base {

std::string errnoText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty()) s[0] = toAsciiLower(s[0]);
  return s;
}

Error systemError(const std::string& what, int err) {
  return makeError<SystemError>(what + ": " + errnoText(err), err);
}

bool isNotExist(const Error& err) {
  const SystemError* sys = err.find<SystemError>();
  return sys != nullptr && sys->code() == ENOENT;
}

std::expected<std::string, Error> readFile(const std::string& path) {
  return readFileLimited(path, SIZE_MAX);
}

std::expected<std::string, Error> readFileLimited(const std::string& path, size_t maxBytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(systemError("open " + path, errno));
  auto data = readAll(fd, path, maxBytes);
  close(fd);
  return data;
}

std::expected<void, Error> makeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return {};
  std::string partial;
  size_t i = 0;
  while (i <= path.size()) {
    size_t next = path.find('/', i);
    if (next == std::string::npos) next = path.size();
    partial = path.substr(0, next);
    if (!partial.empty()) {
      struct stat st;
      if (stat(partial.c_str(), &st) != 0) {
        if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
          return std::unexpected(systemError("mkdir " + partial, errno));
        }
      } else if (!S_ISDIR(st.st_mode)) {
        return std::unexpected(systemError("mkdir " + partial, ENOTDIR));
      }
    }
    i = next + 1;
  }
  return {};
}

}  // namespace quillo::base
