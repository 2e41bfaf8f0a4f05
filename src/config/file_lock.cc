#include "config/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/file.h"

namespace quillo::config {

namespace {

// Opens the lock file beside `target`. Where the directory allows no new
// file, an existing target is locked itself: writes there go into the file
// in place (base::writeFileAtomic), so it stays the same file throughout.
int openLockFile(const std::string& target, const std::string& lockPath) {
  int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EACCES && errno != EPERM && errno != EROFS)) return fd;
  int err = errno;
  fd = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) errno = err;
  return fd;
}

}  // namespace

std::expected<FileLock, base::Error> FileLock::acquire(const std::string& path) {
  char resolved[PATH_MAX];
  std::string target = realpath(path.c_str(), resolved) != nullptr ? resolved : path;
  std::string lockPath = target + ".lock";
  int fd = openLockFile(target, lockPath);
  if (fd < 0) return std::unexpected(base::systemError("open " + lockPath, errno));
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    close(fd);
    return std::unexpected(base::systemError("flock " + lockPath, err));
  }
  return FileLock(fd);
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
}

}  // namespace quillo::config
