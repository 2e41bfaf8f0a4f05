/*
 * Gives one warning for each local image source that resolves to no file; sources of any other
 * kind are skipped.
 */
#include "cli/commands/missing_images.h"

#include "base/error.h"
#include "wechat/image_source.h"
#include "wechat/publish_plan.h"

namespace quillo::cli {

std::vector<std::string> missingImageWarnings(const std::vector<std::string>& sources,
                                              const std::string& baseDir) {
  std::vector<std::string> warnings;
  for (const std::string& source : sources) {
    if (wechat::classifyImageSource(source) != wechat::ImageSourceKind::kLocal) continue;
    // An empty resolved path means no file was found.
    if (!wechat::resolveLocalImage(source, baseDir).empty()) continue;
    warnings.push_back("local image not found: " + base::quote(source) + " (relative to " +
                       base::quote(baseDir) + ")");
  }
  return warnings;
}

}  // namespace quillo::cli
