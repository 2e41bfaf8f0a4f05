/*
 * Reads a whole configuration file under the size limit, rewording only the too-large failure.
 */
#include "config/file_io.h"

#include "base/file.h"

namespace quillo::config {

std::expected<std::string, base::Error> readConfigFile(const std::string& path) {
  auto data = base::readFileLimited(path, kMaxConfigFileSize);
  // Other failures pass on unchanged; the limit 16 * 1024 * 1024 divides down to 16.
  if (!data && data.error().find<base::FileTooLargeError>() != nullptr) {
    return std::unexpected(base::errorf("%s is larger than %zu MiB", path.c_str(),
                                        kMaxConfigFileSize / (1024 * 1024)));
  }
  return data;
}

}  // namespace quillo::config
