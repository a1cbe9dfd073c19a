#pragma once

// The full-screen view on a real terminal, through ncursesw. One session per
// object, for as long as it lives: the constructor takes the terminal over
// (the locale, raw keys without echo, colours, the alternate screen), the
// destructor gives it back as it was, cursor style included. A session
// destroyed by an exception gives the terminal back before main reports it.
//
// - The 80 x 25 model is drawn at the terminal's top-left, only the changed
//   rows each time and everything after a resize or a stop. A terminal below
//   80 x 25 shows a notice instead, and keys typed then are dropped.
// - Code page 437 shows as Unicode in a UTF-8 locale, as the line-drawing set
//   and ASCII look-alikes otherwise; no cell ever sends a control byte.
// - Cursor shapes through the terminal's cursor-style sequence (DECSCUSR,
//   terminfo Ss/Se) where it has one, else through the cursor's visibility.
// - SIGINT, SIGTERM, SIGHUP: ReadKey and Pause throw Interrupted (see
//   terminal_guard.h for the other signals); so does a read of a terminal
//   that is gone when SIGHUP was ignored, as Interrupted(SIGHUP).
// - Escape delay: $ESCDELAY milliseconds when set, else 50.

#include <memory>

#include "console/terminal.h"

namespace console {

class NcursesTerminal : public Terminal {
 public:
  // Throws common::RuntimeError when standard input or output is not a
  // terminal or the terminal type is unknown.
  NcursesTerminal();
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  void Present(const Screen& screen) override;
  KeyCode ReadKey() override;
  void Pause(int milliseconds) override;
  void Bell() override;

 private:
  class Session;
  std::unique_ptr<Session> session_;
};

}  // namespace console
