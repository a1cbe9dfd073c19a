#pragma once

#include "console/keys.h"

namespace console {

class Screen;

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
