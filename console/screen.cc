/*
 * Applies console output to an array of cells, with no terminal involved. Text goes in byte by
 * byte; each glyph fills the cell under the cursor and advances it. The cursor is kept in
 * screen-absolute positions inside the window, which bounds every clear, scroll and insert.
 */
#include "console/screen.h"

namespace console {

Screen::Screen() { cells_.fill(Cell{}); }

void Screen::SetWindow(int x1, int y1, int x2, int y2) {
  if (x1 > x2 || y1 > y2 || x1 < 1 || y1 < 1 || x2 > kColumns || y2 > kRows) return;
  window_ = {x1, y1, x2, y2};
  // The old cursor may lie outside the new window, and writes store at it unchecked.
  cursor_x_ = x1;
  cursor_y_ = y1;
}

void Screen::BlankRow(int row) {
  for (int x = window_.x1; x <= window_.x2; ++x) cells_[Index(x, row)] = {' ', fg_, bg_};
}

void Screen::ClearWindow() {
  for (int y = window_.y1; y <= window_.y2; ++y) BlankRow(y);
  cursor_x_ = window_.x1;
  cursor_y_ = window_.y1;
}

void Screen::MoveCursor(int column, int row) {
  // In a window starting at column 10, column 3 is screen column 12.
  int x = window_.x1 + column - 1;
  int y = window_.y1 + row - 1;
  if (column < 1 || row < 1 || x > window_.x2 || y > window_.y2) return;
  cursor_x_ = x;
  cursor_y_ = y;
}

void Screen::ScrollUp() {
  // Top to bottom, so each row is read before it is overwritten.
  for (int y = window_.y1; y < window_.y2; ++y)
    for (int x = window_.x1; x <= window_.x2; ++x) cells_[Index(x, y)] = cells_[Index(x, y + 1)];
  BlankRow(window_.y2);
}

void Screen::NextRow() {
  if (cursor_y_ < window_.y2)
    ++cursor_y_;
  else
    ScrollUp();
}

void Screen::WriteChar(char ch) {
  switch (static_cast<unsigned char>(ch)) {
    case 13: cursor_x_ = window_.x1; return;
    case 10: NextRow(); return;
    case 8:
      if (cursor_x_ > window_.x1) --cursor_x_;
      return;
    case 7: ++bells_; return;
    default: WriteGlyph(ch); return;
  }
}

void Screen::WriteGlyph(char ch) {
  cells_[Index(cursor_x_, cursor_y_)] = {static_cast<std::uint8_t>(ch), fg_, bg_};
  // Wraps at once: a glyph in the window's bottom-right cell already scrolls it.
  if (++cursor_x_ > window_.x2) {
    cursor_x_ = window_.x1;
    NextRow();
  }
}

void Screen::WriteText(std::string_view text) {
  for (char ch : text) WriteChar(ch);
}

void Screen::WriteLine(std::string_view text) {
  WriteText(text);
  WriteChar(13);
  WriteChar(10);
}

void Screen::InsertLine() {
  // Bottom to top for the same reason; the window's last row is lost.
  for (int y = window_.y2; y > cursor_y_; --y)
    for (int x = window_.x1; x <= window_.x2; ++x) cells_[Index(x, y)] = cells_[Index(x, y - 1)];
  BlankRow(cursor_y_);
}

std::string Screen::RowText(int row) const {
  std::string text(kColumns, ' ');
  for (int x = 1; x <= kColumns; ++x) text[x - 1] = static_cast<char>(At(x, row).ch);
  return text;
}

int Screen::TakeBells() {
  int n = bells_;
  bells_ = 0;
  return n;
}

}  // namespace console
