/*
 * Turns errno values into lower-case SystemError records, reads whole regular files, and creates
 * chains of directories. A read first opens the file without blocking and checks its type with
 * fstat on that descriptor, so what is checked is exactly what readAll reads. makePrivateDir
 * builds on makeDirs and then tightens the last folder.
 */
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
  // Only the first letter is lowered, so "No such file" becomes "no such file".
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

namespace {

bool isSymbolicLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Opens a regular file for reading. Non-blocking, because opening a FIFO
// for reading waits for a writer before the type could be checked; for a
// regular file the flag changes nothing.
std::expected<int, Error> openRegularFile(const std::string& path, Links links) {
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (links == Links::kRefuse) flags |= O_NOFOLLOW;
  int fd = open(path.c_str(), flags);
  if (fd < 0) {
    int err = errno;
    // With O_NOFOLLOW, a symbolic link as the last element fails with ELOOP; lstat tells it apart
    // from a real loop, which keeps the plain errno text.
    if (err == ELOOP && links == Links::kRefuse && isSymbolicLink(path)) {
      return std::unexpected(makeError<SystemError>("open " + path + ": is a symbolic link", err));
    }
    return std::unexpected(systemError("open " + path, err));
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    return std::unexpected(systemError("stat " + path, err));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    if (S_ISDIR(st.st_mode)) return std::unexpected(systemError("read " + path, EISDIR));
    return std::unexpected(errorf("read %s: not a regular file", path.c_str()));
  }
  return fd;
}

}  // namespace

std::expected<std::string, Error> readFile(const std::string& path) {
  return readFileLimited(path, SIZE_MAX);
}

std::expected<std::string, Error> readFileLimited(const std::string& path, size_t maxBytes,
                                                  Links links) {
  auto fd = openRegularFile(path, links);
  if (!fd) return std::unexpected(fd.error());
  auto data = readAll(*fd, path, maxBytes);
  // The descriptor is closed whether or not the read succeeded, and the read's result is returned
  // as it is.
  close(*fd);
  return data;
}

std::expected<void, Error> makeDirs(const std::string& path, mode_t mode) {
  if (path.empty()) return {};
  std::string partial;
  size_t i = 0;
  // Each pass takes the prefix up to the next slash, so "a/b/c" tries "a", "a/b" and then "a/b/c".
  // A leading slash gives an empty first prefix, which is skipped.
  while (i <= path.size()) {
    size_t next = path.find('/', i);
    if (next == std::string::npos) next = path.size();
    partial = path.substr(0, next);
    if (!partial.empty()) {
      struct stat st;
      if (stat(partial.c_str(), &st) != 0) {
        // EEXIST is accepted because the folder may appear between stat and mkdir.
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

std::expected<void, Error> makePrivateDir(const std::string& path) {
  constexpr mode_t kPrivate = 0700;
  if (path.empty()) return {};
  if (auto made = makeDirs(path, kPrivate); !made) return made;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::unexpected(systemError("stat " + path, errno));
  // A folder of another user is left alone, and one already exactly 0700 needs no chmod; setuid,
  // setgid and sticky bits count as a difference.
  if (st.st_uid != geteuid() || (st.st_mode & 07777) == kPrivate) return {};
  if (chmod(path.c_str(), kPrivate) != 0) {
    return std::unexpected(systemError("chmod " + path, errno));
  }
  return {};
}

}  // namespace quillo::base
