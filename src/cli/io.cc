/*
 * Writes text to a descriptor and turns a failed write into an error naming the descriptor number.
 */
#include "cli/io.h"

#include "base/descriptor.h"
#include "base/file.h"

namespace quillo::cli {

std::expected<void, base::Error> writeText(int fd, std::string_view text) {
  if (auto written = base::writeAll(fd, text); !written) {
    return std::unexpected(base::systemError(base::format("write fd %d", fd), written.error()));
  }
  return {};
}

}  // namespace quillo::cli
