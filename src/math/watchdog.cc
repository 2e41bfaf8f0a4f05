#include "math/watchdog.h"

namespace quillo::math {

using Clock = std::chrono::steady_clock;

Watchdog::Watchdog(v8::Isolate* isolate) : isolate_(isolate), thread_(&Watchdog::watch, this) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mu_);
    quitting_ = true;
  }
  woken_.notify_all();
  thread_.join();
}

void Watchdog::watch() {
  std::unique_lock lock(mu_);
  while (!quitting_) {
    // Nothing to time: no call, one already ended, or no deadline (a
    // deadline of time_point::max() overflows when the wait converts it).
    if (!armed_ || reason_ != Reason::kNone || deadline_ == Clock::time_point::max()) {
      woken_.wait(lock);
    } else if (Clock::now() >= deadline_) {
      terminate(Reason::kTimedOut);
    } else {
      woken_.wait_until(lock, deadline_);
    }
  }
}

void Watchdog::arm(Clock::time_point deadline) {
  {
    std::lock_guard lock(mu_);
    armed_ = true;
    deadline_ = deadline;
    reason_ = Reason::kNone;
  }
  woken_.notify_all();
}

void Watchdog::terminate(Reason reason) {
  if (!armed_ || reason_ != Reason::kNone) return;
  reason_ = reason;
  isolate_->TerminateExecution();
}

void Watchdog::stop(Reason reason) {
  std::lock_guard lock(mu_);
  terminate(reason);
}

Watchdog::Reason Watchdog::finish() {
  Reason reason;
  {
    std::lock_guard lock(mu_);
    armed_ = false;
    reason = reason_;
  }
  // Past this point nothing terminates the isolate any more; a termination
  // that came after the call returned would otherwise end the next one.
  if (reason != Reason::kNone) isolate_->CancelTerminateExecution();
  return reason;
}

}  // namespace quillo::math
