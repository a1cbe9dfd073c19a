#include "console/terminal_guard.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "common/signals.h"

namespace console {

namespace {

constexpr int kExitSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr int kStopSignals[] = {SIGTSTP, SIGCONT};
// The terminal library's own; put back as it was before the session.
constexpr int kLibrarySignals[] = {SIGWINCH};

// Everything the handlers use is prepared before they are installed.
struct State {
  bool exists = false;
  int fd = -1;
  bool have_modes = false;
  termios modes{};
  char restore[1024];
  std::size_t restore_length = 0;
  bool installed = false;
  volatile sig_atomic_t armed = 0;
  volatile sig_atomic_t stop = 0;
  volatile sig_atomic_t resumed = 0;
  struct sigaction original[32];
  std::terminate_handler previous_terminate = nullptr;
};

State state;

void WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Async-signal-safe: write(2) and tcsetattr(3) only.
void Restore() {
  if (!state.armed) return;
  state.armed = 0;
  const int saved_errno = errno;
  WriteAll(state.fd, state.restore, state.restore_length);
  if (state.have_modes) tcsetattr(state.fd, TCSADRAIN, &state.modes);
  errno = saved_errno;
}


void OnFatal(int sig) {
  Restore();
  common::EndWithSignal(sig);
}

void OnStopSignal(int sig) {
  if (sig == SIGTSTP)
    state.stop = 1;
  else
    state.resumed = 1;
}

void OnTerminate() {
  Restore();
  if (state.previous_terminate != nullptr) state.previous_terminate();
  std::abort();
}

void AtExit() { Restore(); }

void Install(int sig, void (*handler)(int), int flags) {
  // A signal the program was started with ignored (nohup, a background
  // job) stays ignored.
  if (state.original[sig].sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

template <typename F>
void ForEachSignal(F f) {
  for (int sig : kFatalSignals) f(sig);
  for (int sig : kExitSignals) f(sig);
  for (int sig : kStopSignals) f(sig);
  for (int sig : kLibrarySignals) f(sig);
}

}  // namespace

TerminalGuard::TerminalGuard(int fd) {
  if (state.exists) throw std::logic_error("a second terminal guard");
  state.exists = true;
  state.fd = fd;
  state.have_modes = tcgetattr(fd, &state.modes) == 0;
  state.stop = 0;
  state.resumed = 0;
  ForEachSignal([](int sig) { sigaction(sig, nullptr, &state.original[sig]); });
  static bool at_exit_registered = false;
  if (!at_exit_registered) at_exit_registered = std::atexit(AtExit) == 0;
}

TerminalGuard::~TerminalGuard() {
  Disarm();
  if (state.installed) {
    ForEachSignal([](int sig) { sigaction(sig, &state.original[sig], nullptr); });
    std::set_terminate(state.previous_terminate);
    common::SetSignalRestore(nullptr);
    state.installed = false;
  }
  state.exists = false;
}

void TerminalGuard::Arm(std::string_view restore) {
  state.restore_length = std::min(restore.size(), sizeof state.restore);
  std::memcpy(state.restore, restore.data(), state.restore_length);
  for (int sig : kFatalSignals) Install(sig, OnFatal, SA_RESETHAND | SA_NODEFER);
  // The exit signals are noted where every part of the program sees them; a
  // second one gives the terminal back before it ends the program.
  common::SetSignalRestore(Restore);
  common::CatchExitSignals();
  for (int sig : kStopSignals) Install(sig, OnStopSignal, SA_RESTART);
  state.previous_terminate = std::set_terminate(OnTerminate);
  state.installed = true;
  state.armed = 1;
}

// The handlers stay until the guard goes: a signal during the session's own
// restore is only noted, and a fatal one ends the program without writing.
void TerminalGuard::Disarm() { state.armed = 0; }

int TerminalGuard::ExitSignal() { return common::ExitSignal(); }

bool TerminalGuard::TakeStop() {
  if (!state.stop) return false;
  state.stop = 0;
  return true;
}

bool TerminalGuard::TakeContinue() {
  if (!state.resumed) return false;
  state.resumed = 0;
  return true;
}

void TerminalGuard::StopNow() {
  struct sigaction dfl {}, ours {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours);
  // The terminal is the shell's while the program is stopped.
  const sig_atomic_t armed = state.armed;
  state.armed = 0;
  raise(SIGTSTP);
  state.armed = armed;
  sigaction(SIGTSTP, &ours, nullptr);
}

void TerminalGuard::RestoreNow() { Restore(); }

}  // namespace console
