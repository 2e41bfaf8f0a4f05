/*
 * Finds Chromium and takes a headless screenshot: it builds the file URL and window arguments,
 * runs the browser through diagram::runChromium, then checks that a nonempty PNG appeared.
 */
#include "cli/commands/headless_chromium.h"

#include <filesystem>
#include <vector>

#include "diagram/chromium.h"

namespace quillo::cli {

std::string findChromium() { return diagram::findChromium(); }

std::expected<void, base::Error> screenshotPage(const std::string& chromium,
                                                const std::string& pagePath,
                                                const std::string& fragment,
                                                const std::string& pngPath, int width, int height,
                                                int timeoutSeconds) {
  // Absolute paths keep the URL and the screenshot target independent of the browser's working
  // directory.
  std::string url = "file://" + std::filesystem::absolute(pagePath).string();
  if (!fragment.empty()) url += "#" + fragment;
  std::vector<std::string> args = {
      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
      "--screenshot=" + std::filesystem::absolute(pngPath).string(),
      url,
  };
  if (auto ran = diagram::runChromium(chromium, args, "", timeoutSeconds); !ran) {
    return std::unexpected(ran.error());
  }
  std::error_code ec;
  // A successful run is not enough: a missing or empty file also fails, and the error_code
  // overloads keep a failed check from throwing.
  if (!std::filesystem::is_regular_file(pngPath, ec) ||
      std::filesystem::file_size(pngPath, ec) == 0) {
    return std::unexpected(base::newError("chromium wrote no screenshot"));
  }
  return {};
}

}  // namespace quillo::cli
