#pragma once

// The full-screen view on a real terminal, through ncursesw. One session per
// object, for as long as it lives: the constructor takes the terminal over
// (the locale, raw keys without echo, colours, the alternate screen), the
// destructor gives it back as it was, cursor style included. A session
// destroyed by an exception gives the terminal back before main reports it.
//
// - The 80 x 25 model is drawn at the terminal's top-left, only the changed
//   rows each time and everything after a resize or a stop. A terminal below
//   80 x 25 shows a notice instead; keys typed then are dropped, but for
//   Ctrl-C, Esc and q, which leave as SIGINT does (common::Interrupted).
// - Code page 437 shows in the locale's character set, through the C
//   library's wide characters; a glyph the set lacks shows as the
//   line-drawing set or an ASCII look-alike. No cell ever sends a control byte.
// - Cursor shapes through the terminal's cursor-style sequence (DECSCUSR,
//   terminfo Ss) where it has one, else through the cursor's visibility. The
//   end gives back the terminal's own style (DECSCUSR 0), not terminfo's Se,
//   which names a fixed style.
// - SIGINT, SIGTERM, SIGHUP: ReadKey and Pause throw common::Interrupted (see
//   terminal_guard.h for the other signals); so does a read of a terminal
//   that is gone when SIGHUP was ignored, as common::Interrupted(SIGHUP).
// - Escape delay: $ESCDELAY milliseconds when set, else 50.

#include <memory>
#include <string>

#include "console/terminal.h"

namespace console {

// How terminfo knows a terminal type, looked up before the view opens so that
// a program can refuse, or say what stands in, before it asks anything.
struct TerminalTypeLookup {
  enum class Outcome {
    kKnown,          // `type` itself
    kStandIn,        // `type` is unknown; `entry` (xterm-256color or xterm) stands in
    kUnknown,        // neither it nor a stand-in is known
    kNotFullScreen,  // known, but it cannot move the cursor (a printing terminal)
  };
  Outcome outcome = Outcome::kUnknown;
  std::string entry;  // the entry to open the view with, for kKnown and kStandIn
};

// Nearly every terminal that terminfo lacks (kitty, alacritty, foot, st,
// PuTTY) speaks xterm's language, so xterm-256color, then xterm, stand in.
TerminalTypeLookup LookUpTerminalType(const std::string& type);

class NcursesTerminal : public Terminal {
 public:
  // Opens the view with terminfo entry `type`; empty: $TERM. Throws
  // common::RuntimeError when standard input or output is not a terminal or
  // the terminal type is unknown.
  explicit NcursesTerminal(const std::string& type = {});
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  void Present(const Screen& screen) override;
  KeyCode ReadKey() override;
  void Pause(int milliseconds) override;
  void Bell() override;
  // False on a terminal without colours: the program then picks the
  // monochrome scheme, whose fields show in reverse video.
  bool HasColors() const;

 private:
  class Session;
  std::unique_ptr<Session> session_;
};

}  // namespace console
