#pragma once

// The console kit the screens are written against: the console operations
// on the screen model, the key codes, the colour scheme and bgNormal, boxes
// and cursor shapes. The model is shown on the terminal whenever the program
// waits (for a key or a pause), so the sysop sees every state the screens
// leave before they wait.

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/color_scheme.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace console {

class Console {
 public:
  explicit Console(Terminal& terminal);

  void SetWindow(int x1, int y1, int x2, int y2) { screen_.SetWindow(x1, y1, x2, y2); }
  void ClearWindow() { screen_.ClearWindow(); }
  void MoveCursor(int column, int row) { screen_.MoveCursor(column, row); }
  int CursorColumn() const { return screen_.CursorColumn(); }
  int CursorRow() const { return screen_.CursorRow(); }
  void SetForeground(int color) { screen_.SetForeground(color); }
  void SetBackground(int color) { screen_.SetBackground(color); }
  void WriteText(std::string_view text);
  void WriteChar(char ch);
  void WriteLine(std::string_view text = {});
  // Every byte drawn as its glyph (see Screen::WriteGlyph).
  void WriteGlyphs(std::string_view text) {
    for (char ch : text) screen_.WriteGlyph(ch);
  }
  void InsertLine() { screen_.InsertLine(); }
  // The DOS key code: an extended key gives 0, and its second code at the
  // next call.
  int ReadKeyCode();
  void Pause(int milliseconds);

  // 0 underline, 1 lower half block, 2 full block.
  void SetCursorShape(int shape) { screen_.SetCursorShape(shape); }
  void SetColorScheme(bool monochrome) { scheme = MakeColorScheme(monochrome); }

  // Shows the model now.
  void Present();

  const Screen& screen() const { return screen_; }

  // Whole-run state of the console kit.
  ColorScheme scheme = MakeColorScheme(false);
  // The background EditField restores when it returns; the main menu sets it
  // to 1 at the top of every cycle.
  std::uint8_t bgNormal = 1;

 private:
  void RingBells();

  Terminal& terminal_;
  Screen screen_;
  std::optional<std::uint8_t> pending_scan_;
};

// A filled box in fg on bg, framed single (1), double (2) or not at all.
// Afterwards the window is the whole screen, the cursor at (1, 1) and the
// colours fg on bg.
void DrawBox(Console& con, int x1, int y1, int x2, int y2, int fg, int bg, int frame);

}  // namespace console
