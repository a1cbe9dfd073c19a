#pragma once

// A program on a real terminal for the tests: started inside a detached tmux
// server of its own (its own socket, killed with the object) in a pane of
// exactly 80 x 25 with LANG=C.UTF-8. The test types with send-keys and reads
// the screen with capture-pane. Every wait polls against a deadline and
// throws with the screen in its message when the deadline passes, so a test
// never sleeps blindly and never hangs.
//
//   TmuxSession t({TILLKEEP_PATH, "/MONO"});
//   t.WaitForText("Main Menu");
//   t.Press("Down Down Enter");
//   t.Type("john");
//   EXPECT_EQ(t.WaitForExit(), 0);
//   EXPECT_EQ(t.TerminalProblems(), "");

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

struct TmuxOptions {
  int width = 80;
  int height = 25;
  std::string term = "tmux-256color";  // the pane's TERM
  std::string lang = "C.UTF-8";        // LANG; LC_ALL and LC_CTYPE are unset
  std::vector<std::string> env;        // more "NAME=value" for the program
  std::filesystem::path directory;     // where it runs; empty: the current one
};

// The colours of one cell as the terminal shows them, in the DOS numbers of
// the screens (0 black, 1 blue, ... 14 yellow, 15 white); -1 is the
// terminal's default colour.
struct CellColors {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  friend bool operator==(const CellColors&, const CellColors&) = default;
};

class TmuxSession {
 public:
  // Whether tmux can be run here (the tests skip themselves when not).
  static bool Available();

  // Starts `command` (the program, then its arguments) in the pane.
  explicit TmuxSession(std::vector<std::string> command, TmuxOptions options = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Literal text, each character one key.
  void Type(std::string_view text);
  // Keys by tmux's names, separated by blanks: "Up Down Left Right Home End
  // IC DC BSpace Escape Enter Tab PPage NPage F1 ... F12 C-c".
  void Press(std::string_view key_names);

  // The screen as text, one line per row (trailing blanks kept), 25 rows.
  std::vector<std::string> Rows();
  std::string Row(int row);  // counted from 1
  std::string Screen();      // the rows joined by newlines
  // The same with the escape sequences of the colours and attributes.
  std::string ScreenWithColors();
  std::string RowWithColors(int row);
  // The colours of the cell at `column`, `row` (from 1).
  CellColors ColorsAt(int column, int row);
  // The cursor's column and row, counted from 1.
  std::pair<int, int> Cursor();
  // A tmux format of the pane, such as "#{cursor_flag}".
  std::string Format(std::string_view format);

  // Waits until the screen shows `text`; throws after `timeout_ms`.
  void WaitForText(std::string_view text, int timeout_ms = 5000);
  // Waits until `row` (from 1) contains `text`.
  void WaitForRow(int row, std::string_view text, int timeout_ms = 5000);
  // Waits until `text` has left the screen.
  void WaitForTextGone(std::string_view text, int timeout_ms = 5000);
  // Waits until the screen and the cursor stay unchanged for `quiet_ms`.
  void WaitForSettle(int quiet_ms = 200, int timeout_ms = 5000);

  // The program's process id (for signals).
  int Pid();
  bool Exited();
  // Waits until a stop signal has stopped the program; Resume continues it
  // in the foreground, as the shell's "fg" does.
  void WaitForStop(int timeout_ms = 5000);
  void Resume();
  // Waits for the program to end: its exit status, 128 + the signal's
  // number when a signal ended it.
  int WaitForExit(int timeout_ms = 10000);
  // After the end: what is not as it was before the program started (the
  // terminal's modes, the normal screen, a visible cursor, normal keypad
  // modes, the cursor style), or "" when the terminal is restored.
  std::string TerminalProblems();
  // Every byte the program sent to the terminal so far.
  std::string Output();

  void Resize(int width, int height);
  // Closes the pane: its terminal hangs up under the program.
  void HangUp();

 private:
  std::string Tmux(const std::vector<std::string>& args, bool check = true);
  std::string File(const char* name);

  std::string socket_;
  std::filesystem::path dir_;
  bool started_ = false;
};

}  // namespace testing_support
