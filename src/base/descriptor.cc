/*
 * Reads a descriptor to its end under a byte cap, and writes a buffer out in full. Both retry
 * after EINTR and carry on after short transfers.
 */
#include "base/descriptor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/file.h"

namespace quillo::base {

std::expected<std::string, Error> readAll(int fd, const std::string& name, size_t maxBytes) {
  std::string data;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    // A regular file's size, clipped to the cap, is reserved up front; for pipes and devices the
    // size means nothing, so nothing is reserved.
    data.reserve(std::min(static_cast<size_t>(st.st_size), maxBytes));
  }
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      return std::unexpected(systemError("read " + name, err));
    }
    if (n == 0) return data;
    // The test uses the room still left, not data.size() plus n, so it cannot overflow even when
    // maxBytes is SIZE_MAX.
    if (static_cast<size_t>(n) > maxBytes - data.size()) {
      return std::unexpected(makeError<FileTooLargeError>(name, maxBytes));
    }
    data.append(buf, static_cast<size_t>(n));
  }
}

std::expected<void, int> writeAll(int fd, std::string_view data) noexcept {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    if (n == 0) return std::unexpected(EIO);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace quillo::base
