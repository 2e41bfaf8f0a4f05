// Local images a converted article names but that are not there: told at
// conversion, long before a draft would fail on them.
#pragma once

#include <string>
#include <vector>

namespace quillo::cli {

// One warning per local image source that names no file, looked up as the
// draft commands do: relative to `baseDir`, as written or percent-decoded.
std::vector<std::string> missingImageWarnings(const std::vector<std::string>& sources,
                                              const std::string& baseDir);

}  // namespace quillo::cli
