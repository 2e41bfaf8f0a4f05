// Helper programs (a browser, a rasteriser) run as children: found on PATH,
// started in a process group of their own with their standard streams on
// files, and ended as a whole group, so that no helper of theirs outlives
// them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quillo::base {

bool isExecutableFile(const std::string& path);

// The first folder on PATH holding one of `names` decides, so that a program
// put ahead of the system's is used; within it, earlier names win. Empty
// when none is found.
std::string findOnPath(std::initializer_list<std::string_view> names);

struct ChildOptions {
  std::vector<std::string> argv;  // argv[0] is the program's path
  // The whole environment; absent: this process's.
  std::optional<std::vector<std::string>> env;
  std::string stdoutPath = "/dev/null";  // created (0600) or truncated
  std::string stderrPath = "/dev/null";
};

class ChildProcess {
 public:
  // Fails with "start <program>: <reason>".
  static std::expected<ChildProcess, Error> start(const ChildOptions& options);

  ChildProcess(ChildProcess&& other) noexcept;
  // Both end the group of a child still running.
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  // The wait status once the child has exited (its group is then ended and
  // the child reaped); absent while it runs.
  std::optional<int> poll();
  // Ends the whole group now and reaps the child.
  void stop();

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
};

enum class ChildEnding { kExited, kDeadline, kStopped };

struct ChildOutcome {
  ChildEnding ending;
  int status = 0;  // the wait status when it exited
};

// Waits until the child exits, `deadline` passes or `stopRequested` answers
// true, then ends its group.
ChildOutcome waitForChild(ChildProcess& child, std::chrono::steady_clock::time_point deadline,
                          const std::function<bool()>& stopRequested = {});

}  // namespace quillo::base
