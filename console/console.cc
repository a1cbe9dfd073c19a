/*
 * Passes writes on to the screen model and then rings on the terminal the bells the model reports,
 * so a bell does not wait for the next Present. Reading a new key and pausing both present the
 * model first. DrawBox is built purely on these operations and works in window coordinates, which
 * start at 1.
 */
#include "console/console.h"

#include "common/text.h"

namespace console {

Console::Console(Terminal& terminal) : terminal_(terminal) {}

void Console::RingBells() {
  for (int n = screen_.TakeBells(); n > 0; --n) terminal_.Bell();
}

void Console::WriteText(std::string_view text) {
  screen_.WriteText(text);
  RingBells();
}

void Console::WriteChar(char ch) {
  screen_.WriteChar(ch);
  RingBells();
}

void Console::WriteLine(std::string_view text) {
  screen_.WriteLine(text);
  RingBells();
}

void Console::Present() { terminal_.Present(screen_); }

// Splits an extended key over two calls: F10 gives 0, then 68 from pending_scan_ without
// presenting or waiting. A caller that gets 0 must call again at once, or the leftover code is
// taken for the next key.
int Console::ReadKeyCode() {
  if (pending_scan_) {
    int scan = *pending_scan_;
    pending_scan_.reset();
    return scan;
  }
  Present();
  KeyCode key = terminal_.ReadKey();
  if (key.ch != 0) return key.ch;
  pending_scan_ = key.scan;
  return 0;
}

void Console::Pause(int milliseconds) {
  Present();
  terminal_.Pause(milliseconds);
}

void DrawBox(Console& con, int x1, int y1, int x2, int y2, int fg, int bg, int frame) {
  con.SetWindow(x1, y1, x2, y2);
  con.SetForeground(fg);
  con.SetBackground(bg);
  con.ClearWindow();
  // One row more than the box, so that writing the bottom-right corner does
  // not scroll the box.
  con.SetWindow(x1, y1, x2, y2 + 1);
  if (frame == 1 || frame == 2) {
    const bool single = frame == 1;
    const char top_left = static_cast<char>(single ? 218 : 201);
    const char top_right = static_cast<char>(single ? 191 : 187);
    const char bottom_left = static_cast<char>(single ? 192 : 200);
    const char bottom_right = static_cast<char>(single ? 217 : 188);
    const char horizontal = static_cast<char>(single ? 196 : 205);
    const char vertical = static_cast<char>(single ? 179 : 186);
    // Columns between the corners: x1 = 10 and x2 = 20 give w = 9, so the right edge is column w +
    // 2 = 11 of the window. h counts both border rows, which the side loop leaves out.
    const int w = x2 - x1 - 1;
    const int h = y2 - y1 + 1;
    con.MoveCursor(1, 1);
    con.WriteChar(top_left);
    con.WriteText(common::Replicate(w, horizontal));
    con.WriteChar(top_right);
    con.MoveCursor(1, h);
    con.WriteChar(bottom_left);
    con.WriteText(common::Replicate(w, horizontal));
    con.WriteChar(bottom_right);
    for (int r = 2; r <= h - 1; ++r) {
      con.MoveCursor(1, r);
      con.WriteChar(vertical);
      con.MoveCursor(w + 2, r);
      con.WriteChar(vertical);
    }
  }
  con.SetWindow(1, 1, 80, 25);
}

}  // namespace console
