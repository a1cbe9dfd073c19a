#pragma once

// The programs' signal handling, in one place. Both programs call
// CatchExitSignals at start; the terminal guard (console/terminal_guard.h)
// adds, while the full-screen view is up, the terminal's restore and the stop
// and continue signals, and builds on what is here rather than beside it.
//
// - SIGINT, SIGTERM, SIGHUP ask the program to leave. The handler only notes
//   the signal, and is installed without SA_RESTART, so a call blocked in the
//   kernel (an open, a read of the terminal) comes back with EINTR. The
//   program leaves at the next wait or interrupted call (LeaveIfAsked) by
//   throwing Interrupted, so every destructor runs on the way out (a
//   temporary file is removed, the writer lock released, the terminal given
//   back) and main ends with 128 + the signal, as a shell reports a program
//   that a signal ended. No file write is cut in half: the file layer retries
//   a read or write that a signal interrupted. A second one before the
//   program has left runs the restore hook and ends the program at once.
//   The programs run on one thread, so the signal always lands on the
//   thread whose blocked call it must interrupt.
// - SIGURG is the kernel's notice that another program has begun to open a
//   file on which this one holds a write lease (door/leased_file.h). It is
//   left at its default action, which ignores it; the lease holder asks the
//   kernel (F_GETLEASE) instead. No handler is installed for it, here or
//   elsewhere.
//
// A signal that the program was started with ignored (nohup, a background
// job) stays ignored. The handlers touch only what is prepared before they
// are installed: no allocation, no output.

#include <chrono>
#include <exception>

namespace common {

// What ends the program when an exit signal asked it to leave. main catches
// it after every scope is closed and returns ExitCode().
class Interrupted : public std::exception {
 public:
  explicit Interrupted(int signal) : signal_(signal) {}
  int Signal() const { return signal_; }
  int ExitCode() const { return 128 + signal_; }
  const char* what() const noexcept override { return "interrupted by a signal"; }

 private:
  int signal_;
};

// Installs the noting handler for SIGINT, SIGTERM and SIGHUP (again after
// something else replaced it; a signal ignored at start stays ignored).
void CatchExitSignals();
// The exit signal that arrived, else 0.
int ExitSignal();
// Throws Interrupted when an exit signal arrived.
void LeaveIfAsked();

// Sleeps for `pause`; an exit signal ends the sleep with Interrupted.
void SleepUnlessAsked(std::chrono::nanoseconds pause);

// Ends the program by `sig` with its default action (from a handler too).
void EndWithSignal(int sig);

// Called from a handler before the program ends at once on a second exit
// signal; it must be async-signal-safe. nullptr for none.
using SignalRestore = void (*)();
void SetSignalRestore(SignalRestore restore);

}  // namespace common
