#include "cli/io.h"

#include <unistd.h>

#include <cerrno>

#include "base/file.h"

namespace quillo::cli {

std::expected<void, base::Error> writeText(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      return std::unexpected(base::makeError<base::SystemError>(
          base::format("write fd %d: %s", fd, base::errnoText(err).c_str()), err));
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace quillo::cli
