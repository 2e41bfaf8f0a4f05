#include "config/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/file.h"

namespace quillo::config {

std::expected<std::string, base::Error> readConfigFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    return std::unexpected(
        base::makeError<base::SystemError>("open " + path + ": " + base::errnoText(err), err));
  }
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      return std::unexpected(
          base::makeError<base::SystemError>("read " + path + ": " + base::errnoText(err), err));
    }
    if (n == 0) break;
    if (data.size() + static_cast<size_t>(n) > kMaxConfigFileSize) {
      close(fd);
      return std::unexpected(base::errorf("%s is larger than %zu MiB", path.c_str(),
                                          kMaxConfigFileSize / (1024 * 1024)));
    }
    data.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return data;
}

}  // namespace quillo::config
