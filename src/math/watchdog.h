// Ends the JavaScript running in a V8 isolate when a deadline passes, the
// caller gives up or the heap fills: V8 has no time limit of its own, and
// TerminateExecution is the one call it takes from another thread.
#pragma once

#include <v8.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace quillo::math {

class Watchdog {
 public:
  enum class Reason { kNone, kTimedOut, kCancelled, kOutOfMemory };

  // Watches one call into `isolate`, from now until finish().
  Watchdog(v8::Isolate* isolate, std::chrono::steady_clock::time_point deadline,
           std::stop_token stop);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Ends the call because the heap is full; from the isolate's own thread.
  void outOfMemory();
  // Ends the watch and says why the call was ended, if it was. A terminated
  // isolate is made usable again.
  Reason finish();

 private:
  void watch(std::chrono::steady_clock::time_point deadline, std::stop_token stop);
  void terminate(Reason reason);  // with mu_ held

  v8::Isolate* isolate_;
  std::mutex mu_;
  std::condition_variable_any woken_;
  bool finished_ = false;
  Reason reason_ = Reason::kNone;
  std::thread thread_;
};

}  // namespace quillo::math
