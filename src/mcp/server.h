// The MCP server: JSON-RPC 2.0 over a pair of file descriptors, one message
// per line. The calling thread reads and answers the protocol's own
// requests; each tool call runs on a thread of its own, so reading never
// waits for a tool and a cancellation reaches a call while it runs.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/call_context.h"
#include "mcp/tools.h"
#include "output/app_error.h"
#include "output/value.h"

namespace quillo::mcp {

// A command's outcome: the `data` of its success envelope, or its error.
struct CommandOutcome {
  std::optional<output::Value> data;
  output::AppError error;
};

// Runs a tool's command line as the command line would, with the call's
// cancellation and progress.
using CommandRunner = std::function<CommandOutcome(const ToolCommand& command, CallContext& call)>;

struct ServerOptions {
  std::string version;  // reported as serverInfo.version
  // A longer message is refused without being held in memory.
  size_t maxMessageBytes = size_t{16} << 20;
  // Tool calls running at once; more are refused until one ends. A
  // cancelled call stops counting at once, even before it has stopped.
  size_t maxRunningCalls = 8;
  // Threads of calls at once, cancelled calls that have not stopped yet
  // included: calls blocked beyond cancellation cannot gather without bound.
  size_t maxThreads = 32;
  // Where the server says what it refused and why; may be empty.
  std::function<void(std::string_view message)> log;
  // Where it says what it mended in a message it served; may be empty.
  std::function<void(std::string_view message)> warn;
};

// The protocol versions spoken, newest first.
inline constexpr const char* kProtocolVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                    "2024-11-05"};

// Serves until `in` closes; the calls still running then end their waits,
// finish and answer, and cancelled calls are waited for a moment. Returns
// how many cancelled calls were still running after it: their threads are
// left (detached) where they block, holding copies of `runner` and
// `options`, so only ending the process ends them.
size_t serve(int in, int out, const CommandRunner& runner, const ServerOptions& options);

}  // namespace quillo::mcp
