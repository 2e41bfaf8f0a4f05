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

base::Error systemError(const std::string& op, int err) {
  return base::makeError<base::SystemError>(op + ": " + base::errnoText(err), err);
}

}  // namespace

std::expected<FileLock, base::Error> FileLock::acquire(const std::string& path) {
  char resolved[PATH_MAX];
  std::string target = realpath(path.c_str(), resolved) != nullptr ? resolved : path;
  std::string lockPath = target + ".lock";
  int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(systemError("open " + lockPath, errno));
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    close(fd);
    return std::unexpected(systemError("flock " + lockPath, err));
  }
  return FileLock(fd);
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
}

}  // namespace quillo::config
