/*
 * Turns the first exit signal into a stored number that ordinary code later throws as Interrupted,
 * and a second one into an immediate end. The handler only sets g_exit_signal; LeaveIfAsked throws
 * from normal code, so no exception starts inside the handler. The number is never reset, so every
 * later check throws again.
 */
#include "common/signals.h"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

namespace common {

namespace {

constexpr int kExitSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t g_exit_signal = 0;
SignalRestore volatile g_restore = nullptr;

void OnExitSignal(int sig) {
  if (g_exit_signal != 0) {
    // Asked twice: the program did not leave in time.
    if (SignalRestore restore = g_restore) restore();
    EndWithSignal(sig);
    return;
  }
  g_exit_signal = sig;
}

}  // namespace

void EndWithSignal(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  // Within OnExitSignal the kernel keeps sig blocked, so without this raise would leave it pending
  // until the handler returned.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

void CatchExitSignals() {
  for (int sig : kExitSignals) {
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    // sa_handler is meaningful only without SA_SIGINFO, so the flag is tested first.
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnExitSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocked call comes back and the program can leave.
    action.sa_flags = 0;
    sigaction(sig, &action, nullptr);
  }
}

int ExitSignal() { return g_exit_signal; }

void LeaveIfAsked() {
  if (const int sig = g_exit_signal) throw Interrupted(sig);
}

void SleepUnlessAsked(std::chrono::nanoseconds pause) {
  LeaveIfAsked();
  if (pause <= std::chrono::nanoseconds::zero()) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(pause);
  // tv_nsec must stay below one second: 1.5 s becomes 1 and 500000000. nanosleep writes the
  // unslept time back, so a signal that asks for no exit does not restart the full pause.
  timespec left{static_cast<time_t>(seconds.count()),
                static_cast<long>((pause - seconds).count())};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) LeaveIfAsked();
}

void SetSignalRestore(SignalRestore restore) { g_restore = restore; }

}  // namespace common
