#include "math/watchdog.h"

#include <utility>

namespace quillo::math {

Watchdog::Watchdog(v8::Isolate* isolate, std::chrono::steady_clock::time_point deadline,
                   std::stop_token stop)
    : isolate_(isolate), thread_(&Watchdog::watch, this, deadline, std::move(stop)) {}

Watchdog::~Watchdog() {
  if (thread_.joinable()) finish();
}

void Watchdog::watch(std::chrono::steady_clock::time_point deadline, std::stop_token stop) {
  std::unique_lock lock(mu_);
  auto finished = [this] { return finished_; };
  // A deadline of time_point::max() overflows when the wait converts it.
  bool done = deadline == std::chrono::steady_clock::time_point::max()
                  ? woken_.wait(lock, stop, finished)
                  : woken_.wait_until(lock, stop, deadline, finished);
  if (!done) terminate(stop.stop_requested() ? Reason::kCancelled : Reason::kTimedOut);
}

void Watchdog::terminate(Reason reason) {
  if (finished_ || reason_ != Reason::kNone) return;
  reason_ = reason;
  isolate_->TerminateExecution();
}

void Watchdog::outOfMemory() {
  std::lock_guard lock(mu_);
  terminate(Reason::kOutOfMemory);
}

Watchdog::Reason Watchdog::finish() {
  {
    std::lock_guard lock(mu_);
    finished_ = true;
  }
  woken_.notify_all();
  if (thread_.joinable()) thread_.join();
  // Past this point nothing terminates the isolate any more; a termination
  // that came after the call returned would otherwise end the next one.
  if (reason_ != Reason::kNone) isolate_->CancelTerminateExecution();
  return reason_;
}

}  // namespace quillo::math
