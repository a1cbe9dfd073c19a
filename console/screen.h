#pragma once

// The model of the 80 x 25 text screen and the console operations on it. The
// screens write only here; what a terminal shows is drawn from this model.
// Positions are columns and rows counted from 1; the operations take and give
// them relative to the current window.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

struct Cell {
  std::uint8_t ch = ' ';  // code page 437
  std::uint8_t fg = 7;    // 0..15
  std::uint8_t bg = 0;    // 0..7
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Window {
  int x1 = 1, y1 = 1, x2 = kColumns, y2 = kRows;
  friend bool operator==(const Window&, const Window&) = default;
};

class Screen {
 public:
  Screen();

  // Refused, with no effect at all, outside 1..80 x 1..25 or when reversed.
  void SetWindow(int x1, int y1, int x2, int y2);
  void ClearWindow();
  // Ignored when the position lies outside the window.
  void MoveCursor(int column, int row);
  int CursorColumn() const { return cursor_x_ - window_.x1 + 1; }
  int CursorRow() const { return cursor_y_ - window_.y1 + 1; }
  void SetForeground(int color) { fg_ = static_cast<std::uint8_t>(color & 15); }
  void SetBackground(int color) { bg_ = static_cast<std::uint8_t>(color & 7); }
  int Foreground() const { return fg_; }
  int Background() const { return bg_; }
  // 13, 10, 8 and 7 act; every other byte is drawn as its glyph. Writing past
  // the window's right edge wraps, past its bottom row scrolls the window.
  void WriteText(std::string_view text);
  void WriteChar(char ch);
  void WriteLine(std::string_view text = {});
  // Draws the byte as its glyph whatever it is, 7, 8, 10 and 13 included, and
  // advances like any written character: the field editor shows the bytes of
  // a text this way, so no byte of it can move the cursor out of the field.
  void WriteGlyph(char ch);
  void InsertLine();
  // 0 underline, 1 lower half block, 2 full block.
  void SetCursorShape(int shape) { cursor_shape_ = shape; }

  // What the backend and the tests read. Screen-absolute positions.
  const Cell& At(int column, int row) const { return cells_[Index(column, row)]; }
  // The row's 80 characters as code page 437 bytes.
  std::string RowText(int row) const;
  int CursorX() const { return cursor_x_; }
  int CursorY() const { return cursor_y_; }
  int CursorShape() const { return cursor_shape_; }
  const Window& CurrentWindow() const { return window_; }
  // How many bells rang since the last call.
  int TakeBells();

 private:
  static int Index(int column, int row) { return (row - 1) * kColumns + (column - 1); }
  void NextRow();
  void ScrollUp();
  void BlankRow(int row);

  std::array<Cell, kColumns * kRows> cells_;
  Window window_;
  int cursor_x_ = 1, cursor_y_ = 1;
  std::uint8_t fg_ = 7, bg_ = 0;
  int cursor_shape_ = 0;
  int bells_ = 0;
};

}  // namespace console
