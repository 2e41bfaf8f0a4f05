/*
 * Keeps a count of live guards under a mutex: the first guard installs a handler that only records
 * the signal number, and the last restores the saved dispositions and raises any recorded signal
 * again.
 */
#include "diagram/interrupt_guard.h"

#include <csignal>
#include <mutex>

namespace quillo::diagram {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

volatile std::sig_atomic_t pendingSignal = 0;

std::mutex guardsMutex;
int liveGuards = 0;
struct sigaction previous[kSignalCount];
bool installed[kSignalCount];

extern "C" void noteSignal(int sig) { pendingSignal = sig; }

}  // namespace

InterruptGuard::InterruptGuard() {
  std::lock_guard lock(guardsMutex);
  // Later guards share the first one's handlers and leave any pending signal as it is.
  if (liveGuards++ > 0) return;
  pendingSignal = 0;
  for (int i = 0; i < kSignalCount; ++i) {
    installed[i] = false;
    if (sigaction(kSignals[i], nullptr, &previous[i]) != 0) continue;
    // A signal the user chose to ignore (nohup) stays ignored.
    if (previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction note = {};
    note.sa_handler = noteSignal;
    sigemptyset(&note.sa_mask);
    installed[i] = sigaction(kSignals[i], &note, nullptr) == 0;
  }
}

InterruptGuard::~InterruptGuard() {
  std::lock_guard lock(guardsMutex);
  if (--liveGuards > 0) return;
  for (int i = 0; i < kSignalCount; ++i) {
    if (installed[i]) sigaction(kSignals[i], &previous[i], nullptr);
  }
  if (int sig = pendingSignal; sig != 0) {
    pendingSignal = 0;
    // Raised only after the old dispositions are back, so the signal acts as it would have without
    // the guards.
    std::raise(sig);
  }
}

bool InterruptGuard::interrupted() { return pendingSignal != 0; }

}  // namespace quillo::diagram
