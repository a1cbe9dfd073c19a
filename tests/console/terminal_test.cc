// The console kit on a real terminal: the demo program of the kit inside
// tmux at 80 x 25, typed at with send-keys and read back with capture-pane.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "support/test_support.h"
#include "support/tmux_session.h"

namespace console {
namespace {

using testing_support::TmuxOptions;
using testing_support::TmuxSession;

// std::string(n, c) repeats a single char, but a frame sign takes three bytes in UTF-8.
std::string Repeat(int n, const std::string& piece) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// Each test starts a tmux session of its own. Where tmux is missing, the skip in SetUp keeps the
// test body from running at all.
class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }
  // Puts the program's path before its arguments. With no arguments the demo falls back to its
  // field mode.
  static std::vector<std::string> Demo(std::vector<std::string> args = {}) {
    args.insert(args.begin(), CONSOLE_DEMO_PATH);
    return args;
  }
};

TEST_F(TerminalTest, DrawsBoxesColoursAndTheCursor) {
  TmuxSession t(Demo());
  t.WaitForText("Name: hello");
  t.WaitForSettle();
  EXPECT_EQ(t.Row(1).substr(0, 12), "Console demo");
  // The expected columns follow from the boxes in DrawScene: 29 blanks, the box from column 30 to
  // 50, four blanks, the box from 55 to 70 and ten blanks, 80 in all.
  EXPECT_EQ(t.Row(11), std::string(29, ' ') + "╔" + Repeat(19, "═") + "╗" + "    ┌" +
                           Repeat(14, "─") + "┐" + std::string(10, ' '));
  EXPECT_EQ(t.Row(15), std::string(29, ' ') + "║" + std::string(19, ' ') + "║" + std::string(30, ' '));
  EXPECT_EQ(t.Row(19), std::string(29, ' ') + "╚" + Repeat(19, "═") + "╝" + std::string(30, ' '));
  // The bottom-right cell is drawn and nothing scrolled for it.
  EXPECT_EQ(t.Row(25), std::string(79, ' ') + "Z");
  // "Name: " fills columns 1 to 6 and "hello" 7 to 11, so the cursor waits in column 12.
  EXPECT_EQ(t.Cursor(), std::make_pair(12, 3));
  // The box in yellow on red, the field black on light gray, and the sixteen
  // foregrounds in the DOS order.
  EXPECT_NE(t.RowWithColors(11).find("\x1b[93m\x1b[41m╔"), std::string::npos) << t.RowWithColors(11);
  EXPECT_NE(t.RowWithColors(3).find("\x1b[30m\x1b[47mhello"), std::string::npos);
  EXPECT_EQ(t.RowWithColors(21).find(
                "\x1b[30m\x1b[40mA\x1b[34mB\x1b[32mC\x1b[36mD\x1b[31mE\x1b[35mF\x1b[33mG\x1b[37mH"
                "\x1b[90mI\x1b[94mJ\x1b[92mK\x1b[96mL\x1b[91mM\x1b[95mN\x1b[93mO\x1b[97mP"),
            0u)
      << t.RowWithColors(21);
  EXPECT_NE(t.RowWithColors(22).find("\x1b[40m0\x1b[44m1\x1b[42m2\x1b[46m3\x1b[41m4\x1b[45m5\x1b[43m6"
                                     "\x1b[47m7"),
            std::string::npos)
      << t.RowWithColors(22);
  t.Press("F10");
  EXPECT_EQ(t.WaitForExit(), 0);
  t.WaitForText("Demo ended");
  EXPECT_EQ(t.TerminalProblems(), "");
}

// Keys without a character arrive as two codes, a 0 and then a second one, which the demo shows
// side by side. Esc followed by a digit stands for a function key: 4 gives F4 and 0 gives F10. A
// letter such as é comes as its code page 437 byte, 130.
TEST_F(TerminalTest, KeysGiveTheirCodes) {
  struct Case {
    std::vector<std::string> press;  // tmux key names, or "=text" for literal text
    std::string codes;
  } cases[] = {
      {{"Up"}, "0 72"},         {{"Down"}, "0 80"},     {{"Left"}, "0 75"},
      {{"Right"}, "0 77"},      {{"Home"}, "0 71"},     {{"End"}, "0 79"},
      {{"IC"}, "0 82"},         {{"DC"}, "0 83"},       {{"PPage"}, "0 73"},
      {{"NPage"}, "0 81"},      {{"F1"}, "0 59"},       {{"F10"}, "0 68"},
      {{"F12"}, "0 134"},       {{"Enter"}, "13"},      {{"BSpace"}, "8"},
      {{"Tab"}, "9"},           {{"C-c"}, "3"},         {{"C-z"}, "26"},
      {{"C-Up"}, "0 72"},       {{"S-F5"}, "0 63"},     {{"=é"}, "130"},
      {{"Escape", "=0"}, "0 68"},                       {{"Escape", "=4"}, "0 62"},
      {{"Escape"}, "27"},
  };
  // One session serves all cases, so the demo's key count runs on, and `n` must keep step with it.
  TmuxSession t(Demo({"keys"}));
  t.WaitForText("Press keys");
  int n = 0;
  for (const Case& c : cases) {
    for (const std::string& key : c.press) {
      if (key[0] == '=')
        t.Type(key.substr(1));
      else
        t.Press(key);
    }
    // Waiting for the new count, not for the code, makes sure that the row belongs to this key and
    // is not left from the one before.
    t.WaitForRow(5, "Key " + std::to_string(++n) + ": ");
    // Compares the full 40 columns the demo blanks, so leftovers of a longer line would show. For
    // key 1 with "0 72" the padding is 40 - 6 - 1 - 4 = 29 blanks, where 6 is the length of "Key "
    // and ": ".
    EXPECT_EQ(t.Row(5).substr(0, 40), ("Key " + std::to_string(n) + ": " + c.codes).append(
                                          40 - 6 - std::to_string(n).size() - c.codes.size(), ' '))
        << c.press[0];
  }
  // Esc and then another key: both arrive.
  t.Press("Escape");
  t.Type("x");
  // Esc takes count n + 1 and x takes n + 2, so this count proves that Esc was not swallowed; 120
  // is a plain x, not a combined key.
  t.WaitForRow(5, "Key " + std::to_string(n + 2) + ": 120");
  t.Type("q");
  EXPECT_EQ(t.WaitForExit(), 0);
  EXPECT_EQ(t.TerminalProblems(), "");
}

TEST_F(TerminalTest, EveryByteIsOneCellOfItsGlyph) {
  TmuxSession t(Demo({"glyphs"}));
  // These two glyphs stand in the fourth and last row of the table, so the rows above have been
  // drawn by then.
  t.WaitForText("\u03b1\u00df");  // αß, bytes 224 and 225
  t.WaitForSettle();
  // A row holds 64 cells and 16 blanks up to column 80. The four bytes that act when written are
  // blanks here, as in the demo, and are checked on row 6 instead.
  for (int row = 0; row < 4; ++row) {
    std::string bytes;
    for (int b = row * 64; b < row * 64 + 64; ++b)
      bytes += static_cast<char>(b == 7 || b == 8 || b == 10 || b == 13 ? ' ' : b);
    EXPECT_EQ(t.Row(row + 1), common::Cp437ToUtf8(bytes) + std::string(16, ' ')) << row;
  }
  // Twelve bytes are four glyphs of three UTF-8 bytes each.
  EXPECT_EQ(t.Row(6).substr(0, 12), common::Cp437ToUtf8("\a\b\n\r"));
  t.Type("k");
  EXPECT_EQ(t.WaitForExit(), 0);
}

TEST_F(TerminalTest, BellRings) {
  TmuxSession t(Demo({"keys"}));
  t.WaitForText("Press keys");
  t.Type("a");
  t.WaitForText("Key 1: 97");
  // An ordinary key must leave the flag clear, or the check after "b" would prove nothing.
  EXPECT_EQ(t.Format("#{window_bell_flag}"), "0");
  t.Type("b");
  t.WaitForText("Key 2: 98");
  EXPECT_EQ(t.Format("#{window_bell_flag}"), "1");
  t.Type("q");
  EXPECT_EQ(t.WaitForExit(), 0);
}

TEST_F(TerminalTest, EditsAFieldWithTheEditingKeys) {
  TmuxSession t(Demo());
  t.WaitForText("Name: hello");
  t.Press("Home");
  t.WaitForSettle();
  EXPECT_EQ(t.Cursor(), std::make_pair(7, 3));
  // Right moves to the "e" and IC switches to overwriting, so X replaces it: "hello" becomes
  // "hXllo".
  t.Press("Right IC");
  t.Type("X");
  t.WaitForText("hXllo");
  EXPECT_NE(t.Output().find("\x1b[1 q"), std::string::npos) << "no block cursor for overwrite";
  // IC returns to inserting, BSpace at the end takes the "o", and DC at the start takes the "h".
  // That leaves "Xll", and "ab" typed in front gives "abXll". The blank in the awaited text shows
  // that the cell of the removed letter was cleared.
  t.Press("IC End BSpace Home DC");
  t.Type("ab");
  t.WaitForText("abXll ");
  EXPECT_EQ(t.Cursor(), std::make_pair(9, 3));
  t.Press("Escape Enter");
  t.WaitForText("Exit E: [abXll]");
  t.Press("Up");
  t.WaitForText("Exit U: [abXll]");
  t.Press("Down");
  t.WaitForText("Exit D: [abXll]");
  // Esc and then 0 is F10, the one exit that ends the demo's loop; the other exits edit the same
  // text again.
  t.Press("Escape");
  t.Type("0");
  EXPECT_EQ(t.WaitForExit(), 0);
  t.WaitForText("Demo ended");
  const std::string out = t.Output();
  // The normal cursor is an underline; the terminal's own style is back at the end.
  EXPECT_NE(out.find("\x1b[3 q"), std::string::npos);
  EXPECT_EQ(t.TerminalProblems(), "");
}

// The fill character hides the display and not the value: five stars grow to seven, while the exit
// line shows the real text with "ab" at its end.
TEST_F(TerminalTest, MaskedFieldShowsNoText) {
  TmuxSession t(Demo({"field", " ", "*"}));
  t.WaitForText("Name: *****");
  t.Type("ab");
  t.WaitForText("Name: *******");
  t.Press("Enter");
  t.WaitForText("Exit E: [helloab]");
  t.Press("F10");
  EXPECT_EQ(t.WaitForExit(), 0);
}

// The first three signals are noted and leave through the Interrupted exception, so the demo can
// still print its report. The last two end the program without reaching that code, hence no
// report, yet the terminal must be in order after them as well.
TEST_F(TerminalTest, SignalsEndTheProgramWithTheTerminalRestored) {
  struct Case {
    int sig;
    int status;
    const char* report;
  } cases[] = {
      {SIGTERM, 128 + SIGTERM, "Demo stopped by signal 15"},
      {SIGINT, 128 + SIGINT, "Demo stopped by signal 2"},
      {SIGHUP, 128 + SIGHUP, "Demo stopped by signal 1"},
      {SIGSEGV, 128 + SIGSEGV, nullptr},
      {SIGQUIT, 128 + SIGQUIT, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    TmuxSession t(Demo({"keys"}));
    t.WaitForText("Press keys");
    t.Press("IC");
    t.WaitForText("Key 1");
    kill(t.Pid(), c.sig);
    EXPECT_EQ(t.WaitForExit(), c.status);
    if (c.report != nullptr) t.WaitForText(c.report);
    EXPECT_EQ(t.TerminalProblems(), "");
  }
}

TEST_F(TerminalTest, LeavesWhenTheTerminalIsGoneEvenWithHangUpIgnored) {
  TmuxOptions options;
  options.ignore_hangup = true;  // as under nohup: no signal tells of the hang-up
  TmuxSession t(Demo({"keys"}), options);
  t.WaitForText("Press keys");
  // With SIGHUP ignored, the program has to notice the loss at the terminal itself and still end
  // with status 129, that is 128 + 1.
  t.HangUp();
  // Ended as a hang-up ends it, without spinning on a dead terminal.
  EXPECT_EQ(t.WaitForExit(), 128 + SIGHUP);
}

TEST_F(TerminalTest, RuntimeErrorIsReportedOnTheRestoredTerminal) {
  TmuxSession t(Demo({"fail"}));
  t.WaitForText("Press a key to fail");
  t.Type("k");
  // The demo returns the error's own code as its exit status.
  EXPECT_EQ(t.WaitForExit(), 101);
  t.WaitForText("Runtime error 101: disk write error: DEMO.DAT");
  // The report is printed after the terminal object has been destroyed by the unwinding, so it
  // must stand on the normal screen, where it stays readable.
  EXPECT_EQ(t.Format("#{alternate_on}"), "0");
  EXPECT_EQ(t.TerminalProblems(), "");
}

TEST_F(TerminalTest, StopFromOutsideGivesTheTerminalBackAndComesBackWhole) {
  TmuxSession t(Demo({"keys"}));
  t.WaitForText("Press keys");
  kill(t.Pid(), SIGTSTP);
  t.WaitForStop();
  t.WaitForTextGone("Press keys");
  // While the program is stopped the user is back at the normal screen, so that screen and a
  // visible cursor must be there before the stop takes hold.
  EXPECT_EQ(t.Format("#{alternate_on}"), "0");
  EXPECT_EQ(t.Format("#{cursor_flag}"), "1");
  t.Resume();
  t.WaitForText("Press keys");
  // The demo draws its boxes once, before the first key, so after the stop they can come back just
  // by the console kit repainting its view.
  t.WaitForText("╔═══");
  t.Press("Up");
  t.WaitForText("Key 1: 0 72");
  t.Type("q");
  EXPECT_EQ(t.WaitForExit(), 0);
  EXPECT_EQ(t.TerminalProblems(), "");
}

TEST_F(TerminalTest, SmallTerminalShowsANoticeUntilItIsLargeEnough) {
  TmuxSession t(Demo({"keys"}));
  t.WaitForText("Press keys");
  t.Resize(60, 20);
  t.WaitForText("at least 80 x 25");
  t.WaitForText("60 x 20");
  // Keys typed while the screen is hidden do nothing.
  t.Press("Up");
  t.Resize(100, 30);
  t.WaitForText("Press keys");
  t.WaitForSettle();
  // The view keeps its 80 x 25 cells at the top left of a larger terminal: the box is still in
  // column 30, and the Z of the corner in column 80 is followed by 20 blanks.
  EXPECT_EQ(t.Row(11).substr(0, 32), std::string(29, ' ') + "╔");
  EXPECT_EQ(t.Row(5).find("Key"), std::string::npos);
  EXPECT_EQ(t.Row(25), std::string(79, ' ') + "Z" + std::string(20, ' '));
  t.Press("Down");
  // Down is counted as key 1, which shows that the Up typed under the notice was dropped and not
  // kept for later.
  t.WaitForText("Key 1: 0 80");
  t.Type("q");
  EXPECT_EQ(t.WaitForExit(), 0);
}

TEST_F(TerminalTest, SizeNoticeSaysHowToLeaveAndItsKeysLeave) {
  // 80 x 24 is what an 80 x 25 terminal gives with a status line.
  for (const char* key : {"C-c", "Escape", "q"}) {
    SCOPED_TRACE(key);
    TmuxOptions options;
    options.height = 24;
    TmuxSession t(Demo({"keys"}), options);
    t.WaitForText("press q, Esc or Ctrl-C to leave");
    t.WaitForText("80 x 24");
    t.Press("Down");  // any other key is dropped
    t.Press(key);
    // In the demo's key loop q ends with status 0, so 130 shows that the notice took the key
    // itself and treated it like Ctrl-C.
    EXPECT_EQ(t.WaitForExit(), 128 + SIGINT);
    t.WaitForText("Demo stopped by signal 2");
    EXPECT_EQ(t.Screen().find("Key 1"), std::string::npos);
    EXPECT_EQ(t.TerminalProblems(), "");
  }
}

TEST_F(TerminalTest, SizeNoticeBreaksLinesBetweenPhrases) {
  TmuxSession t(Demo({"keys"}));
  t.WaitForText("Press keys");
  for (int width : {79, 40, 31, 20}) {
    SCOPED_TRACE(width);
    t.Resize(width, 12);
    // The notice names the current width, so this wait cannot be met by the text drawn for the
    // width before.
    t.WaitForText(std::to_string(width) + " x 12");
    t.WaitForSettle();
    std::string joined;
    // Rebuilds the sentence from the rows, with trailing blanks cut and one blank between rows. It
    // matches just when no word was split, lost or doubled at a line break.
    for (const std::string& row : t.Rows()) {
      const std::size_t end = row.find_last_not_of(' ');
      if (end == std::string::npos) continue;
      EXPECT_LE(static_cast<int>(end + 1), width) << row;
      joined += (joined.empty() ? "" : " ") + row.substr(0, end + 1);
    }
    EXPECT_EQ(joined, "This program needs a terminal of at least 80 x 25 characters; this one is " +
                          std::to_string(width) +
                          " x 12. Make it larger, or press q, Esc or Ctrl-C to leave.");
    // The phrases are whole on one row each.
    for (const std::string& phrase :
         std::vector<std::string>{"80 x 25", std::to_string(width) + " x 12", "q, Esc or Ctrl-C"}) {
      // The joined text cannot show a phrase broken over two rows, as the break turns into a blank
      // there, so the single rows are searched. The longest phrase has 16 characters and fits even
      // the width of 20.
      bool whole = false;
      for (const std::string& row : t.Rows()) whole = whole || row.find(phrase) != std::string::npos;
      EXPECT_TRUE(whole) << phrase << "\n" << t.Screen();
    }
  }
  t.Resize(80, 25);
  t.WaitForText("Press keys");
  t.Type("q");
  EXPECT_EQ(t.WaitForExit(), 0);
}

TEST_F(TerminalTest, EndGivesBackTheTerminalsOwnCursorStyle) {
  TmuxSession t(Demo());
  t.WaitForText("Name: hello");
  t.Press("IC");  // overwrite: the block
  t.WaitForSettle();
  t.Press("F10");
  EXPECT_EQ(t.WaitForExit(), 0);
  const std::string output = t.Output();
  EXPECT_NE(output.find("\x1b[1 q"), std::string::npos) << "the block was shown";
  // DECSCUSR 0, the style the sysop set, not terminfo's steady block.
  const std::size_t reset = output.rfind("\x1b[0 q");
  // Must be an ASSERT: npos is the largest size, so a missing reset would pass the comparison
  // below.
  ASSERT_NE(reset, std::string::npos);
  // The last reset has to come after the last block cursor, or the user would be left with the
  // block.
  EXPECT_GT(reset, output.rfind("\x1b[1 q"));
  EXPECT_EQ(output.find("\x1b[2 q"), std::string::npos);
  EXPECT_EQ(t.TerminalProblems(), "");
}

TEST_F(TerminalTest, PauseReallyWaits) {
  TmuxSession t(Demo({"pause"}));
  t.WaitForText(" ms.");
  const std::string row = t.Row(3);
  long paused = 0;
  // sscanf returns 1 when the number was read. The figure is the demo's own measurement, so delays
  // of tmux do not count.
  ASSERT_EQ(std::sscanf(row.c_str(), "Pausing done after %ld ms.", &paused), 1) << row;
  // The pause counts in whole milliseconds: its last one may end early.
  EXPECT_GE(paused, 1499);
  t.Type("k");
  EXPECT_EQ(t.WaitForExit(), 0);
}

TEST_F(TerminalTest, WithoutUtf8FramesAreLineDrawing) {
  TmuxOptions options;
  options.lang = "C";
  TmuxSession t(Demo(), options);
  t.WaitForText("Name: hello");
  // The cells hold the letters of the line-drawing set, shifted out (SO) to
  // it: "l" a top-left corner, "q" a line, "k" a top-right corner, "x" a side.
  EXPECT_NE(t.RowWithColors(11).find("\x0elqqqqqqqqqqqqqqqqqqqk"), std::string::npos)
      << t.RowWithColors(11);
  EXPECT_NE(t.RowWithColors(15).find("\x0ex\x0f"), std::string::npos) << t.RowWithColors(15);
  // The UTF-8 form of the frame signs begins with the byte 0xE2.
  EXPECT_EQ(t.Screen().find("\xe2"), std::string::npos) << "no UTF-8 in the C locale";
  t.Press("F10");
  EXPECT_EQ(t.WaitForExit(), 0);
  EXPECT_EQ(t.TerminalProblems(), "");
}

TEST_F(TerminalTest, ALatin1LocaleShowsTheLettersItHas) {
  // A Latin-1 locale of the test's own, where the machine has the sources.
  testing_support::ScratchDir dir;
  // localedef compiles the locale into the scratch directory, and LOCPATH below makes the C
  // library look for it there, so nothing is installed on the machine.
  const testing_support::RunResult made = testing_support::RunProgram(
      "/usr/bin/env", {"localedef", "-i", "en_US", "-f", "ISO-8859-1", (dir.path() / "en_US.ISO-8859-1").string()});
  if (made.exit_code != 0) GTEST_SKIP() << "no Latin-1 locale can be made here: " << made.err;
  TmuxOptions options;
  options.lang = "en_US.ISO-8859-1";
  options.env = {"LOCPATH=" + dir.path().string()};
  TmuxSession t(Demo({"glyphs"}), options);
  t.WaitForSettle();
  const std::string output = t.Output();
  // ü é £ ß ° of code page 437 as their Latin-1 bytes, not as look-alikes
  // and not as UTF-8.
  for (const char* latin1 : {"\xfc", "\xe9", "\xa3", "\xdf", "\xb0"})
    EXPECT_NE(output.find(latin1), std::string::npos) << static_cast<int>(latin1[0] & 0xff);
  // 0xC3 leads the UTF-8 form of ü, é and ß. As Latin-1 it would be Ã, a letter code page 437
  // lacks, so its absence is a sound test.
  EXPECT_EQ(output.find("\xc3"), std::string::npos) << "no UTF-8";
  // The frames, which Latin-1 lacks, from the line-drawing set (SO ... SI).
  EXPECT_NE(output.find('\x0e'), std::string::npos);
  t.Type("k");
  EXPECT_EQ(t.WaitForExit(), 0);
  EXPECT_EQ(t.TerminalProblems(), "");
}

TEST_F(TerminalTest, EightColourTerminalShowsBrightAsBold) {
  TmuxOptions options;
  options.term = "screen";
  TmuxSession t(Demo(), options);
  t.WaitForText("Name: hello");
  const std::string row = t.RowWithColors(21);
  EXPECT_NE(row.find("\x1b[1m"), std::string::npos) << row;
  // The pattern is the common start of the bright colour codes 90 to 97, which a terminal with
  // eight colours does not have.
  EXPECT_EQ(row.find("\x1b[9"), std::string::npos) << row;
  t.Press("IC");
  t.Press("F10");
  EXPECT_EQ(t.WaitForExit(), 0);
  EXPECT_EQ(t.TerminalProblems(), "");
}

TEST_F(TerminalTest, PlainKeysWithoutEchoOutsideTheView) {
  TmuxSession t(Demo({"plain"}));
  t.WaitForText("Create it? (C/Q) ");
  t.Type("y");
  t.WaitForText("Key 121");
  // An echoed "y" would stand between the prompt and "Key 121"; the prompt's 17 characters and
  // these 7 make the 24 compared.
  EXPECT_EQ(t.Row(1).substr(0, 24), "Create it? (C/Q) Key 121");  // no echo
  t.Type("é");
  t.WaitForText("Key 130");
  // Plain reading reports an arrow as its leading Esc, 27, where the full console gives 0 72.
  t.Press("Up");  // its whole sequence is one key
  t.WaitForText("Key 27");
  t.Press("Enter");
  t.WaitForText("Key 13");
  t.Type("q");
  t.WaitForText("Key 113");
  EXPECT_EQ(t.WaitForExit(), 0);
  EXPECT_EQ(t.TerminalProblems(), "");
}

TEST_F(TerminalTest, SignalDuringAPlainKeyRestoresTheModes) {
  TmuxSession t(Demo({"plain"}));
  t.WaitForText("Create it? (C/Q) ");
  // Gives the program time to reach the key read, so that the signal arrives while it waits there.
  t.WaitForSettle();
  kill(t.Pid(), SIGTERM);
  EXPECT_EQ(t.WaitForExit(), 128 + SIGTERM);
  t.WaitForText("Demo stopped by signal 15");
  EXPECT_EQ(t.TerminalProblems(), "");
}

TEST_F(TerminalTest, NoViewWithoutAKnownTerminal) {
  TmuxOptions options;
  options.env = {"TERM=no-such-terminal"};
  TmuxSession t(Demo(), options);
  EXPECT_EQ(t.WaitForExit(), 103);
  t.WaitForText("Runtime error 103: unknown terminal type: no-such-terminal");
  EXPECT_EQ(t.TerminalProblems(), "");

  // Run without a terminal, the demo fails with the same code 103 but another reason, and the
  // report goes to standard output.
  testing_support::RunResult r = testing_support::RunProgram(CONSOLE_DEMO_PATH);
  EXPECT_EQ(r.exit_code, 103);
  EXPECT_EQ(r.out, "Runtime error 103: not a terminal: standard input\n");
}

// Tests the harness itself: the shell leaves raw modes, the alternate screen and a block cursor
// behind, and TerminalProblems must name all three. The other tests expect an empty text from it,
// which means something just because disorder is reported here.
TEST_F(TerminalTest, HarnessSeesATerminalLeftInDisorder) {
  TmuxSession t({"sh", "-c", "stty raw -echo; printf '\\033[?1049h\\033[1 q'"});
  EXPECT_EQ(t.WaitForExit(), 0);
  const std::string problems = t.TerminalProblems();
  EXPECT_NE(problems.find("terminal modes changed"), std::string::npos) << problems;
  EXPECT_NE(problems.find("alternate screen"), std::string::npos) << problems;
  EXPECT_NE(problems.find("cursor style"), std::string::npos) << problems;
}

}  // namespace
}  // namespace console
