/*
 * Exercises Screen on its own: an 80 by 25 grid of cells with a window, a cursor, current colours
 * and a bell count. Positions given to MoveCursor count from the window's corner, while At,
 * RowText, CursorX and CursorY count from the screen's, and the tests use both to prove the
 * offset. The recurring concerns are when writing wraps, when it scrolls, and that cells outside
 * the window stay put.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

std::string Row(const Screen& s, int row, int from, int count) {
  return s.RowText(row).substr(from - 1, count);
}

TEST(ScreenTest, StartsBlankLightGrayOnBlackWithTheWholeScreenAsWindow) {
  Screen s;
  EXPECT_EQ(s.RowText(1), std::string(80, ' '));
  EXPECT_EQ(s.At(80, 25), (Cell{' ', 7, 0}));
  EXPECT_EQ(s.CurrentWindow(), (Window{1, 1, 80, 25}));
  EXPECT_EQ(s.CursorX(), 1);
  EXPECT_EQ(s.CursorY(), 1);
}

TEST(ScreenTest, RefusedWindowsChangeNothing) {
  struct Rect {
    int x1, y1, x2, y2;
  } refused[] = {{1, 1, 81, 25}, {1, 1, 80, 26}, {0, 1, 10, 10}, {1, 0, 10, 10},
                 {11, 1, 10, 10}, {1, 11, 10, 10}, {-5, -5, 10, 10}};
  for (const Rect& r : refused) {
    Screen s;
    s.SetWindow(10, 5, 40, 20);
    // Window cell (3, 4) is screen cell (10 + 3 - 1, 5 + 4 - 1) = (12, 8). Finding the cursor
    // there after a refusal shows that it was not sent to the window's corner, as an accepted
    // window would do.
    s.MoveCursor(3, 4);
    s.SetWindow(r.x1, r.y1, r.x2, r.y2);
    EXPECT_EQ(s.CurrentWindow(), (Window{10, 5, 40, 20})) << r.x1 << "," << r.y1 << "," << r.x2;
    EXPECT_EQ(s.CursorX(), 12);
    EXPECT_EQ(s.CursorY(), 8);
  }
}

TEST(ScreenTest, WindowOfOneCellAndWholeScreenAreTaken) {
  Screen s;
  s.SetWindow(80, 25, 80, 25);
  EXPECT_EQ(s.CurrentWindow(), (Window{80, 25, 80, 25}));
  EXPECT_EQ(s.CursorX(), 80);
  s.SetWindow(1, 1, 80, 25);
  EXPECT_EQ(s.CurrentWindow(), (Window{1, 1, 80, 25}));
}

TEST(ScreenTest, CursorIsWindowRelativeAndMovesOnlyInsideTheWindow) {
  Screen s;
  s.SetWindow(10, 5, 20, 8);
  EXPECT_EQ(s.CursorColumn(), 1);
  EXPECT_EQ(s.CursorRow(), 1);
  s.MoveCursor(11, 4);
  EXPECT_EQ(s.CursorColumn(), 11);
  EXPECT_EQ(s.CursorRow(), 4);
  EXPECT_EQ(s.CursorX(), 20);
  EXPECT_EQ(s.CursorY(), 8);
  // The window is 11 columns by 4 rows, so each of these targets lies outside it; such a move is
  // ignored as a whole, not clamped to the edge.
  for (auto [c, r] : {std::pair{12, 1}, {1, 5}, {0, 1}, {1, 0}, {-1, 2}}) {
    s.MoveCursor(c, r);
    EXPECT_EQ(s.CursorColumn(), 11) << c << "," << r;
    EXPECT_EQ(s.CursorRow(), 4) << c << "," << r;
  }
}

TEST(ScreenTest, ClearWindowFillsOnlyTheWindowInCurrentColours) {
  Screen s;
  s.SetWindow(3, 2, 5, 3);
  s.SetForeground(14);
  s.SetBackground(4);
  // Away from the corner, so that the return to (1, 1) can be seen.
  s.MoveCursor(2, 2);
  s.ClearWindow();
  EXPECT_EQ(s.At(3, 2), (Cell{' ', 14, 4}));
  EXPECT_EQ(s.At(5, 3), (Cell{' ', 14, 4}));
  EXPECT_EQ(s.At(6, 3), (Cell{' ', 7, 0}));
  EXPECT_EQ(s.At(3, 4), (Cell{' ', 7, 0}));
  EXPECT_EQ(s.CursorColumn(), 1);
  EXPECT_EQ(s.CursorRow(), 1);
}

TEST(ScreenTest, ColoursAreMaskedToTheirRanges) {
  Screen s;
  // Text keeps four bits and background three: 31 becomes 15, and 15 becomes 7.
  s.SetForeground(15 + 16);
  s.SetBackground(7 + 8);
  s.WriteChar('x');
  EXPECT_EQ(s.At(1, 1), (Cell{'x', 15, 7}));
}

TEST(ScreenTest, WritingWrapsAtTheWindowEdgeAndScrollsOnlyTheWindow) {
  Screen s;
  s.WriteText("outside");
  s.SetWindow(10, 5, 13, 6);
  s.SetBackground(1);
  // Eight letters fill the window of four by two. Writing h in the last cell moves the cursor on
  // at once, so the window scrolls without waiting for a ninth letter: abcd is lost and the new
  // row takes the current background.
  s.WriteText("abcdefgh");
  // The last cell of the bottom row was written: the window scrolled once.
  EXPECT_EQ(Row(s, 5, 10, 4), "efgh");
  EXPECT_EQ(Row(s, 6, 10, 4), "    ");
  EXPECT_EQ(s.At(10, 6).bg, 1);
  EXPECT_EQ(s.CursorColumn(), 1);
  EXPECT_EQ(s.CursorRow(), 2);
  EXPECT_EQ(Row(s, 1, 1, 7), "outside");
  EXPECT_EQ(s.At(9, 5).bg, 0);
  EXPECT_EQ(s.At(14, 5).bg, 0);
}

TEST(ScreenTest, LastCellOfTheWholeScreenScrollsIt) {
  Screen s;
  s.WriteText("top");
  s.MoveCursor(80, 25);
  s.WriteChar('z');
  EXPECT_EQ(Row(s, 24, 80, 1), "z");
  EXPECT_EQ(s.RowText(25), std::string(80, ' '));
  EXPECT_EQ(s.RowText(1), std::string(80, ' '));  // "top" scrolled away
  EXPECT_EQ(s.CursorX(), 1);
  EXPECT_EQ(s.CursorY(), 25);
}

TEST(ScreenTest, ControlBytesActAndOthersAreGlyphs) {
  Screen s;
  s.SetWindow(5, 2, 30, 4);
  s.WriteText("ab\rX");  // 13: back to column 1
  EXPECT_EQ(Row(s, 2, 5, 2), "Xb");
  s.WriteText("\nY");  // 10: next row, same column
  EXPECT_EQ(Row(s, 3, 6, 1), "Y");
  s.WriteText("\b\bZ");  // 8: one left
  EXPECT_EQ(Row(s, 3, 5, 1), "Z");
  s.MoveCursor(1, 3);
  s.WriteText("\b\bQ");  // 8 stops at column 1
  EXPECT_EQ(Row(s, 4, 5, 1), "Q");
  s.WriteText("\a\a");  // 7: bells, nothing drawn, cursor stays
  EXPECT_EQ(s.CursorColumn(), 2);
  EXPECT_EQ(s.TakeBells(), 2);
  EXPECT_EQ(s.TakeBells(), 0);
  // The length is passed because the text has a zero byte inside, where a conversion from the
  // plain literal would stop.
  s.WriteText(std::string("\t\x1b\x00\x01\x7f\xdb", 6));
  EXPECT_EQ(Row(s, 4, 6, 6), std::string("\t\x1b\x00\x01\x7f\xdb", 6));
}

TEST(ScreenTest, LineFeedOnTheBottomRowScrollsTheWindow) {
  Screen s;
  s.SetWindow(1, 1, 10, 2);
  s.WriteLine("one");
  s.WriteLine("two");
  // The line end after "two" comes on the bottom row and scrolls the window, so "two" moves up to
  // row 1 and "one" is gone.
  EXPECT_EQ(Row(s, 1, 1, 3), "two");
  EXPECT_EQ(Row(s, 2, 1, 3), "   ");
  EXPECT_EQ(s.CursorColumn(), 1);
  EXPECT_EQ(s.CursorRow(), 2);
  s.WriteLine();
  EXPECT_EQ(Row(s, 1, 1, 3), "   ");
}

TEST(ScreenTest, WriteGlyphDrawsControlBytes) {
  Screen s;
  // These four bytes would ring or move the cursor through WriteText; here they take one cell
  // each, which puts the cursor at column 5.
  for (char ch : std::string("\a\b\n\r")) s.WriteGlyph(ch);
  EXPECT_EQ(Row(s, 1, 1, 4), "\a\b\n\r");
  EXPECT_EQ(s.CursorX(), 5);
  EXPECT_EQ(s.TakeBells(), 0);
}

TEST(ScreenTest, InsertLineMovesTheWindowRowsBelowDown) {
  Screen s;
  for (int r = 1; r <= 6; ++r) {
    s.MoveCursor(1, r);
    s.WriteText(std::string(12, static_cast<char>('0' + r)));
  }
  s.SetWindow(3, 2, 8, 5);
  s.SetBackground(2);
  s.MoveCursor(4, 2);
  // Window row 2 is screen row 3. In columns 3 to 8 the threes go to row 4, the fours to row 5 and
  // the fives are dropped, while digits outside those columns stay, which is why the rows come out
  // mixed.
  s.InsertLine();
  EXPECT_EQ(Row(s, 2, 1, 12), "222222222222");
  EXPECT_EQ(Row(s, 3, 1, 12), "33      3333");
  EXPECT_EQ(s.At(3, 3).bg, 2);
  EXPECT_EQ(Row(s, 4, 1, 12), "443333334444");
  EXPECT_EQ(Row(s, 5, 1, 12), "554444445555");  // the window's old last row is lost
  EXPECT_EQ(Row(s, 6, 1, 12), "666666666666");
  EXPECT_EQ(s.CursorColumn(), 4);
  EXPECT_EQ(s.CursorRow(), 2);
}

TEST(ScreenTest, InsertLineOnTheLastRowBlanksIt) {
  Screen s;
  s.MoveCursor(1, 25);
  s.WriteText("last");
  s.MoveCursor(1, 25);
  // With no window row below, nothing is moved down and the text on the row is simply lost.
  s.InsertLine();
  EXPECT_EQ(s.RowText(25), std::string(80, ' '));
}

}  // namespace
}  // namespace console
