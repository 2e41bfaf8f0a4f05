// Screenshots of a local HTML page through headless Chromium.
#pragma once

#include <expected>
#include <string>

#include "base/error.h"

namespace quillo::cli {

// The path of `chromium` found on PATH, or empty when there is none.
std::string findChromium();

// Renders the page file `pagePath` (with `fragment` appended to its file://
// URL, e.g. "screenshot") in a window `width` x `height` and writes a PNG to
// `pngPath`. Runs in a fresh profile directory removed afterwards, with its
// output discarded, and is stopped after `timeoutSeconds`. Fails when the
// browser cannot start, fails, times out or leaves no picture.
std::expected<void, base::Error> screenshotPage(const std::string& chromium,
                                                const std::string& pagePath,
                                                const std::string& fragment,
                                                const std::string& pngPath, int width, int height,
                                                int timeoutSeconds);

}  // namespace quillo::cli
