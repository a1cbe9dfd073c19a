#pragma once

#include "console/keys.h"

namespace console {

class Screen;

// What shows the screen model to the sysop and reads the keyboard: the
// ncurses backend on a real terminal, the headless one in tests. A real
// terminal's ReadKey and Pause throw common::Interrupted when SIGINT, SIGTERM
// or SIGHUP asked the program to leave: it is noticed only while the program
// waits, so no file write is ever cut in half, and main catches it after the
// terminal session is gone.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // Shows the model as it is now (cells, cursor and its shape).
  virtual void Present(const Screen& screen) = 0;
  // Waits for one key, without echo.
  virtual KeyCode ReadKey() = 0;
  virtual void Pause(int milliseconds) = 0;
  virtual void Bell() = 0;
};

}  // namespace console
