// The command-line parser on arbitrary argument lists, over the real command
// tree. Handlers and the pre-run step are replaced by no-ops so that no run
// touches files or the network; what is fuzzed is finding the command,
// parsing flags, checking arguments, help, suggestions and completion.
// Arguments are the input split at NUL bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.h"
#include "cli/commands/root.h"

namespace {

void disarm(quillo::cli::Command& cmd) {
  auto noop = [](quillo::cli::Command&, const std::vector<std::string>&) -> quillo::cli::Result {
    return {};
  };
  if (cmd.runnable()) cmd.setRun(noop);
  cmd.setPersistentPreRun(noop);
  for (const auto& child : cmd.commands()) disarm(*child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty() && args.size() < 64) {
    auto nul = rest.find('\0');
    args.emplace_back(rest.substr(0, nul));
    rest = nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1);
  }
  auto root = quillo::cli::NewRootCmd();
  disarm(*root);
  root->setIn(devnull);
  root->setOut(devnull);
  root->setErr(devnull);
  auto result = root->execute(args);
  // A failure must carry a message: it becomes the envelope's text.
  if (!result && result.error().text().empty()) __builtin_trap();
  return 0;
}
