#pragma once

// The terminal's safety net while the full-screen view is up: it gives the
// terminal back on every way out that skips the session's destructor, and
// turns the signals that ask the program to leave into notes the session
// reads between two operations.
//
// - SIGINT, SIGTERM, SIGHUP are only noted (ExitSignal), by the program's one
//   handler for them (common/signals.h), which the guard installs again over
//   the terminal library's; the session throws common::Interrupted at its
//   next wait, so no file write is cut in half. A second one before the
//   program has left restores the terminal (the guard's restore is that
//   handler's hook) and ends it at once.
// - SIGTSTP (sent from outside: in raw mode Ctrl-Z is a key) and SIGCONT are
//   noted; the session gives the terminal back, stops, and repaints after.
// - SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, std::terminate and
//   exit() write the restore string prepared at start, reset the terminal's
//   modes and go on to their default end.
//
// A signal ignored when the guard is made (nohup, a background job) stays
// ignored. The handlers touch only what is prepared here: no allocation, no
// curses.
// One guard at a time.

#include <string_view>

namespace console {

class TerminalGuard {
 public:
  // Keeps the modes of terminal `fd` as they are now, before the session
  // changes them. Installs nothing yet.
  explicit TerminalGuard(int fd);
  // Puts every signal's handling back as it was before the guard.
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  // Installs the handlers (after the terminal library has installed its
  // own). `restore` is what gives the terminal back its normal screen,
  // cursor and colours; longer ones are cut.
  void Arm(std::string_view restore);
  // The session restores the terminal itself from here on.
  void Disarm();

  // SIGINT, SIGTERM or SIGHUP if one arrived, else 0.
  static int ExitSignal();
  static bool TakeStop();
  static bool TakeContinue();
  // Stops the program as SIGTSTP does by default; returns once it is
  // continued. The caller has given the terminal back before.
  void StopNow();
  // Writes the restore string and resets the modes, as the handlers do.
  static void RestoreNow();
};

}  // namespace console
