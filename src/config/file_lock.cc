#include "config/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/file.h"

namespace quillo::config {

namespace {

// Opens the lock file itself: never through a symbolic link, which could
// create a file wherever it points, and only a regular file.
std::expected<int, base::Error> openLockPath(const std::string& lockPath) {
  int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                0600);
  if (fd < 0) {
    int err = errno;
    struct stat st;
    if (err == ELOOP && lstat(lockPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return std::unexpected(
          base::makeError<base::SystemError>("open " + lockPath + ": is a symbolic link", err));
    }
    return std::unexpected(base::systemError("open " + lockPath, err));
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::unexpected(base::errorf("open %s: not a regular file", lockPath.c_str()));
  }
  return fd;
}

// Opens the lock file beside `target`. Where the directory allows no new
// file, an existing target is locked itself: writes there go into the file
// in place (base::writeFileAtomic), so it stays the same file throughout.
std::expected<int, base::Error> openLockFile(const std::string& target, const std::string& lockPath,
                                             int openFlags) {
  auto fd = openLockPath(lockPath);
  if (fd) return fd;
  const base::SystemError* sys = fd.error().find<base::SystemError>();
  int err = sys != nullptr ? sys->code() : 0;
  if (err != EACCES && err != EPERM && err != EROFS) return fd;
  int targetFd = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | openFlags);
  if (targetFd < 0) return fd;
  return targetFd;
}

}  // namespace

std::expected<FileLock, base::Error> FileLock::acquire(const std::string& path, Links links) {
  std::string target = path;
  int targetFlags = O_NOFOLLOW;
  if (links == Links::kResolve) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) target = resolved;
    targetFlags = 0;
  }
  std::string lockPath = target + std::string(kLockSuffix);
  auto fd = openLockFile(target, lockPath, targetFlags);
  if (!fd) return std::unexpected(fd.error());
  while (flock(*fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    close(*fd);
    return std::unexpected(base::systemError("flock " + lockPath, err));
  }
  return FileLock(*fd);
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
}

}  // namespace quillo::config
