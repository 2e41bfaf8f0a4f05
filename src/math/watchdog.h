// Ends the JavaScript running in a V8 isolate when a deadline passes, the
// caller gives up or the heap fills: V8 has no time limit of its own, and
// TerminateExecution is the one call it takes from another thread. One
// thread watches every call, so that a call costs no thread of its own.
#pragma once

#include <v8.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillo::math {

class Watchdog {
 public:
  enum class Reason { kNone, kTimedOut, kCancelled, kOutOfMemory };

  explicit Watchdog(v8::Isolate* isolate);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Watches the call about to start, until finish().
  void arm(std::chrono::steady_clock::time_point deadline);
  // Ends the watched call now, if there is one, for `reason`. From any
  // thread.
  void stop(Reason reason);
  // Ends the watch and says why the call was ended, if it was. A terminated
  // isolate is made usable again. From the isolate's thread.
  Reason finish();

 private:
  void watch();
  void terminate(Reason reason);  // with mu_ held

  v8::Isolate* isolate_;
  std::mutex mu_;
  std::condition_variable woken_;
  bool armed_ = false;
  bool quitting_ = false;
  std::chrono::steady_clock::time_point deadline_;
  Reason reason_ = Reason::kNone;
  std::thread thread_;  // last: it starts with everything above in place
};

}  // namespace quillo::math
