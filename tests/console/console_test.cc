/*
 * Drives a Console on a HeadlessTerminal and compares what comes out, with no real terminal
 * involved. Drawing calls change the screen model, read back through screen(); the terminal
 * receives that model as a frame when the console waits for a key or pauses. Keys have to be
 * queued with Type before ReadKeyCode asks for them, because a read beyond the script throws. The
 * tests that draw or read keys build their own Kit, so window, cursor and colours start fresh.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/headless_terminal.h"

namespace console {
namespace {

using namespace keys;

// The order of the members matters: con is built from term and must come after it, so that term
// exists first and is destroyed last.
struct Kit {
  HeadlessTerminal term;
  Console con{term};
};

// The 21 variables in the order of the scheme's table.
std::vector<int> Column(const ColorScheme& c) {
  return {c.fgBlack,    c.fgBlue,      c.fgGreen,      c.fgCyan,  c.fgRed,     c.fgMagenta,
          c.fgBrown,    c.fgLightGray, c.fgDarkGray,   c.fgLightBlue, c.fgLightGreen,
          c.fgLightCyan, c.fgLightRed, c.fgLightMagenta, c.fgYellow, c.fgWhite, c.bgBlack,
          c.bgBlue,     c.bgCyan,      c.bgRed,        c.bgGray};
}

TEST(ColorSchemeTest, BothColumns) {
  EXPECT_EQ(Column(MakeColorScheme(false)),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 3, 4, 7}));
  // Monochrome folds the colours together: black and blue text become 0, white stays 15 and the
  // rest become 7. Among the backgrounds black gives 7, like gray, while blue, cyan and red give
  // 0.
  EXPECT_EQ(Column(MakeColorScheme(true)),
            (std::vector<int>{0, 0, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 15, 7, 0, 0, 0, 7}));
}

TEST(ColorSchemeTest, MonochromeScreensShowBlackLightGrayAndWhite) {
  Kit k;
  k.con.SetColorScheme(true);
  const ColorScheme& s = k.con.scheme;
  k.con.SetForeground(s.fgWhite);
  k.con.SetBackground(s.bgBlue);
  k.con.ClearWindow();
  EXPECT_EQ(k.con.screen().At(40, 12).bg, 0);  // a blue screen is black
  k.con.SetForeground(s.fgBlack);
  k.con.SetBackground(s.bgGray);
  k.con.WriteChar('f');
  EXPECT_EQ(k.con.screen().At(1, 1), (Cell{'f', 0, 7}));  // an input field
  k.con.SetForeground(s.fgWhite);
  k.con.SetBackground(s.bgBlack);
  k.con.WriteChar('m');
  EXPECT_EQ(k.con.screen().At(2, 1), (Cell{'m', 15, 7}));  // the menu bar
  k.con.SetColorScheme(false);
  EXPECT_EQ(k.con.scheme.bgBlue, 1);
}

TEST(DrawBoxTest, DoubleFrame) {
  Kit k;
  k.con.SetWindow(5, 5, 60, 22);
  k.con.SetForeground(15);
  k.con.SetBackground(1);
  k.con.ClearWindow();
  // Box coordinates count from the screen's corner, not from the window at (5, 5): the frame is
  // looked for at column 30, row 11.
  DrawBox(k.con, 30, 11, 50, 19, k.con.scheme.fgYellow, k.con.scheme.bgRed, 2);
  const Screen& s = k.con.screen();
  // Columns 30 to 50 are 21 cells; less the two sides this leaves 19. RowText counts from 0, so
  // column 30 is index 29.
  const std::string h(19, '\xcd');
  EXPECT_EQ(s.RowText(11).substr(29, 21), "\xc9" + h + "\xbb");
  EXPECT_EQ(s.RowText(19).substr(29, 21), "\xc8" + h + "\xbc");
  for (int r = 12; r <= 18; ++r)
    EXPECT_EQ(s.RowText(r).substr(29, 21), "\xba" + std::string(19, ' ') + "\xba") << r;
  for (int r = 11; r <= 19; ++r)
    for (int x = 30; x <= 50; ++x) {
      EXPECT_EQ(s.At(x, r).fg, 14);
      EXPECT_EQ(s.At(x, r).bg, 4);
    }
  // Around the box the screen is as it was: the corner did not scroll it.
  EXPECT_EQ(s.At(29, 15).bg, 1);
  EXPECT_EQ(s.At(51, 15).bg, 1);
  EXPECT_EQ(s.At(40, 10).bg, 1);
  EXPECT_EQ(s.At(40, 20), (Cell{' ', 15, 1}));
  // DrawBox leaves the whole screen as window, the cursor at its origin and the box's colours set,
  // so a caller that needs its own window or colours has to set them again.
  EXPECT_EQ(s.CurrentWindow(), (Window{1, 1, 80, 25}));
  EXPECT_EQ(s.CursorX(), 1);
  EXPECT_EQ(s.CursorY(), 1);
  k.con.WriteChar('x');
  EXPECT_EQ(s.At(1, 1), (Cell{'x', 14, 4}));
}

TEST(DrawBoxTest, SingleFrameOfTheSmallestBox) {
  Kit k;
  DrawBox(k.con, 1, 1, 2, 2, 7, 0, 1);
  const Screen& s = k.con.screen();
  EXPECT_EQ(s.RowText(1).substr(0, 3), "\xda\xbf ");
  EXPECT_EQ(s.RowText(2).substr(0, 3), "\xc0\xd9 ");
  EXPECT_EQ(s.RowText(3), std::string(80, ' '));
}

TEST(DrawBoxTest, BoxEndingOnRow24KeepsTheLastRow) {
  Kit k;
  k.con.MoveCursor(1, 25);
  k.con.WriteText("bottom line");
  // The lower right corner falls on (80, 24), the end of a row. A scroll caused by writing it
  // would shift the frame or the text on row 25.
  DrawBox(k.con, 1, 20, 80, 24, 15, 1, 1);
  const Screen& s = k.con.screen();
  EXPECT_EQ(s.RowText(24), "\xc0" + std::string(78, '\xc4') + "\xd9");
  EXPECT_EQ(s.RowText(25).substr(0, 11), "bottom line");
  EXPECT_EQ(s.RowText(20), "\xda" + std::string(78, '\xc4') + "\xbf");
}

TEST(DrawBoxTest, OtherFramesOnlyFill) {
  for (int frame : {0, 3, 255}) {
    Kit k;
    DrawBox(k.con, 3, 3, 6, 5, 15, 3, frame);
    const Screen& s = k.con.screen();
    for (int r = 3; r <= 5; ++r) {
      EXPECT_EQ(s.RowText(r).substr(2, 4), "    ") << frame;
      EXPECT_EQ(s.At(3, r).bg, 3);
      EXPECT_EQ(s.At(6, r).bg, 3);
      EXPECT_EQ(s.At(7, r).bg, 0);
    }
    EXPECT_EQ(s.At(3, 6).bg, 0);
    EXPECT_EQ(s.Foreground(), 15);
    EXPECT_EQ(s.Background(), 3);
  }
}

TEST(ReadKeyCodeTest, ExtendedKeysGiveZeroThenTheirSecondCode) {
  Kit k;
  k.term.Type({kUp, kEnter, "a", kF10, kDel});
  // An extended key takes two reads, so five keys give eight codes: kUp is 0 then 72, while kEnter
  // is the single 13.
  const int want[] = {0, 72, 13, 'a', 0, 68, 0, 83};
  for (int code : want) EXPECT_EQ(k.con.ReadKeyCode(), code);
  EXPECT_THROW(k.con.ReadKeyCode(), ScriptExhausted);
}

TEST(ReadKeyCodeTest, ShowsTheModelBeforeWaitingOnly) {
  Kit k;
  k.term.Type({kHome, "x"});
  k.con.WriteText("hello");
  k.con.ReadKeyCode();
  k.con.WriteText("!");
  k.con.ReadKeyCode();  // the queued second code: no wait, no frame
  // Two reads but one frame: kHome yielded 0 and left its second code queued, so the "!" stays
  // unseen until the read that waits for x.
  ASSERT_EQ(k.term.Frames().size(), 1u);
  EXPECT_EQ(k.term.Frames()[0].RowText(1).substr(0, 6), "hello ");
  k.con.ReadKeyCode();
  ASSERT_EQ(k.term.Frames().size(), 2u);
  EXPECT_EQ(k.term.Frames()[1].RowText(1).substr(0, 6), "hello!");
}

TEST(ConsoleTest, PauseShowsTheModelAndWaits) {
  Kit k;
  k.con.WriteText("wait");
  k.con.Pause(1500);
  ASSERT_EQ(k.term.Pauses().size(), 1u);
  EXPECT_EQ(k.term.Pauses()[0], 1500);
  ASSERT_EQ(k.term.Frames().size(), 1u);
  EXPECT_EQ(k.term.Frames()[0].RowText(1).substr(0, 4), "wait");
}

TEST(ConsoleTest, BellRingsTheTerminal) {
  Kit k;
  k.con.WriteText("a\a\ab");
  k.con.WriteLine("\a");
  k.con.WriteChar('\a');
  EXPECT_EQ(k.term.Bells(), 4);
  EXPECT_EQ(k.con.screen().RowText(1).substr(0, 3), "ab ");
}

TEST(ConsoleTest, CursorShapeIsKeptInTheModel) {
  Kit k;
  for (int shape : {2, 1, 0}) {
    k.con.SetCursorShape(shape);
    EXPECT_EQ(k.con.screen().CursorShape(), shape);
  }
}

}  // namespace
}  // namespace console
