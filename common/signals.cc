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

// The mapping that a MappingFaultCatch covers, and what SIGBUS did before.
const char* volatile g_fault_begin = nullptr;
const char* volatile g_fault_end = nullptr;
sigjmp_buf* volatile g_fault_jump = nullptr;
struct sigaction g_previous_bus {};


void OnExitSignal(int sig) {
  if (g_exit_signal != 0) {
    // Asked twice: the program did not leave in time.
    if (SignalRestore restore = g_restore) restore();
    EndWithSignal(sig);
    return;
  }
  g_exit_signal = sig;
}

void OnBus(int sig, siginfo_t* info, void* context) {
  const char* address = static_cast<const char*>(info->si_addr);
  // A fault of the mapping's pages, not a SIGBUS that someone sent.
  if (g_fault_jump != nullptr && info->si_code > 0 && address >= g_fault_begin &&
      address < g_fault_end)
    siglongjmp(*g_fault_jump, 1);
  // Not ours: what was there before takes it.
  const struct sigaction previous = g_previous_bus;
  sigaction(SIGBUS, &previous, nullptr);
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(sig, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
  } else {
    // A fault comes back at once when the access is retried; a sent one is
    // sent again.
    EndWithSignal(sig);
  }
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
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

void CatchExitSignals() {
  for (int sig : kExitSignals) {
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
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
  timespec left{static_cast<time_t>(seconds.count()),
                static_cast<long>((pause - seconds).count())};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) LeaveIfAsked();
}

void SetSignalRestore(SignalRestore restore) { g_restore = restore; }

MappingFaultCatch::MappingFaultCatch(const void* begin, std::size_t bytes, sigjmp_buf* jump) {
  g_fault_begin = static_cast<const char*>(begin);
  g_fault_end = static_cast<const char*>(begin) + bytes;
  g_fault_jump = jump;
  struct sigaction fault {};
  fault.sa_sigaction = OnBus;
  // Not blocked in the handler, so that the jump out of it, which keeps the
  // signal mask as it is, leaves SIGBUS open.
  fault.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&fault.sa_mask);
  active_ = sigaction(SIGBUS, &fault, &g_previous_bus) == 0;
  if (!active_) g_fault_jump = nullptr;
}

MappingFaultCatch::~MappingFaultCatch() {
  if (active_) sigaction(SIGBUS, &g_previous_bus, nullptr);
  g_fault_jump = nullptr;
  g_fault_begin = nullptr;
  g_fault_end = nullptr;
}

}  // namespace common
