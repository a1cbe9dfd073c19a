#pragma once

#include "common/signals.h"
#include "console/keys.h"

namespace console {

class Screen;

// Thrown by a real terminal's ReadKey and Pause when SIGINT, SIGTERM or
// SIGHUP asked the program to leave. It is noticed only while the program
// waits, so no file write is ever cut in half. main catches it after the
// terminal session is gone and returns ExitCode(): 128 + the signal's number,
// as a shell reports a program that a signal ended.
using Interrupted = common::Interrupted;

// What shows the screen model to the sysop and reads the keyboard: the
// ncurses backend on a real terminal, the headless one in tests.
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
