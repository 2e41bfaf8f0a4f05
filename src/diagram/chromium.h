// Headless Chromium as a tool: found on PATH, run once with the flags this
// machine needs, in a throw-away profile, and stopped at a deadline.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "base/error.h"

namespace quillo::diagram {

// The path of the browser in the first PATH folder that holds one:
// `chromium-headless-shell`, else `chromium`; empty when there is none.
std::string findChromium();

// Runs `chromium` headless with `args` after the fixed flags (no sandbox,
// GPU, network services or first-run work) in a scratch folder that holds
// its profile and, through the environment, its home, temporary and XDG
// folders; the folder is removed afterwards whatever happened, so a run
// leaves nothing in the user's home or the temporary folder. Standard
// output goes to the file `stdoutPath` (discarded when empty), standard
// error is discarded. The browser and its helpers are killed after
// `timeoutSeconds`, or at once on an interrupt (interrupt_guard.h). Fails
// when it cannot start, times out, is interrupted or exits with a failure
// status.
std::expected<void, base::Error> runChromium(const std::string& chromium,
                                             const std::vector<std::string>& args,
                                             const std::string& stdoutPath, int timeoutSeconds);


}  // namespace quillo::diagram
