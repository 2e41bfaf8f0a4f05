// Holding back an interrupt while a child process runs, so that Ctrl-C or a
// SIGTERM ends the child and removes its scratch folder before this process
// goes.
#pragma once

namespace quillo::diagram {

// While at least one guard lives, SIGINT, SIGTERM and SIGHUP (those not
// ignored) are only noted. Whoever waits on a child asks `interrupted()` and
// ends the child when it is true. When the last guard goes and such a signal
// came, the signal is raised again with its former disposition: the process
// ends as it would have, only later. Guards may live on several threads.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  static bool interrupted();
};

}  // namespace quillo::diagram
