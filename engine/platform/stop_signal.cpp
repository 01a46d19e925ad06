/*
 * Keeps the first stop signal's number in one lock-free atomic, which the handler writes and
 * StopSignal reads from normal code.
 */
#include "engine/platform/stop_signal.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace engine {

namespace {

std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) {
  int none = 0;
  // The exchange succeeds only from 0, so a second signal exits here: SIGINT, number 2, gives 130.
  if (!g_stopSignal.compare_exchange_strong(none, signal)) _exit(128 + signal);
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

int StopSignal() {
  return g_stopSignal.load();
}

void IgnoreFileSizeSignal() {
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace engine
