// A small program of the console kit for the tests that drive it on a real
// terminal (tmux). Modes, by the first argument:
//   field [mode] [fill]  boxes, colours and a field edited until F10
//   keys                 shows the code of every key until "q" ("b" rings)
//   pause                pauses 1.5 seconds, says how long it took, then waits
//                        for a key
//   fail                 waits for a key, then fails with a run-time error
//   plain                reads keys on the plain terminal until "q"
//   glyphs               all 256 bytes, 64 to a row, until a key
#include <chrono>
#include <string>

#include "common/error.h"
#include "common/output.h"
#include "common/signals.h"
#include "common/text.h"
#include "console/console.h"
#include "console/edit_field.h"
#include "console/ncurses_terminal.h"
#include "console/plain_key.h"

namespace {

using console::Console;

void DrawScene(Console& con) {
  const console::ColorScheme& s = con.scheme;
  con.SetForeground(s.fgWhite);
  con.SetBackground(s.bgBlue);
  con.ClearWindow();
  con.WriteText("Console demo");
  console::DrawBox(con, 30, 11, 50, 19, s.fgYellow, s.bgRed, 2);
  console::DrawBox(con, 55, 11, 70, 14, s.fgLightCyan, s.bgBlue, 1);
  con.MoveCursor(1, 21);
  for (int fg = 0; fg < 16; ++fg) {
    con.SetForeground(fg);
    con.SetBackground(0);
    con.WriteChar(static_cast<char>('A' + fg));
  }
  con.MoveCursor(1, 22);
  for (int bg = 0; bg < 8; ++bg) {
    con.SetForeground(15);
    con.SetBackground(bg);
    con.WriteChar(static_cast<char>('0' + bg));
  }
  // A glyph in the bottom-right cell, put there without a scroll: the
  // terminal must not scroll either.
  con.SetWindow(1, 24, 80, 25);
  con.SetForeground(s.fgWhite);
  con.SetBackground(s.bgBlue);
  con.MoveCursor(80, 1);
  con.WriteChar('Z');
  con.MoveCursor(1, 1);
  con.InsertLine();
  con.SetWindow(1, 1, 80, 25);
  con.SetForeground(s.fgWhite);
  con.SetBackground(s.bgBlue);
}

void RunField(Console& con, char mode, char fill) {
  DrawScene(con);
  std::string text = "hello";
  for (;;) {
    con.SetForeground(con.scheme.fgWhite);
    con.SetBackground(con.scheme.bgBlue);
    con.MoveCursor(1, 3);
    con.WriteText("Name: ");
    const console::ExitCode exit_code = console::EditField(
        con, text, con.scheme.fgBlack, con.scheme.bgGray, 20, fill, console::FieldModeOf(mode));
    con.SetForeground(con.scheme.fgWhite);
    con.SetBackground(con.scheme.bgBlue);
    con.MoveCursor(1, 5);
    con.WriteText(common::Spaces(60));
    con.MoveCursor(1, 5);
    con.WriteText(std::string("Exit ") + static_cast<char>(exit_code) + ": [" + text + "]");
    if (exit_code == console::ExitCode::kF10) return;
  }
}

void RunKeys(Console& con) {
  DrawScene(con);
  for (int n = 1;; ++n) {
    con.MoveCursor(1, 3);
    con.WriteText("Press keys (q quits)");
    int code = con.ReadKeyCode();
    std::string shown = std::to_string(code);
    if (code == 0) shown += " " + std::to_string(con.ReadKeyCode());
    con.MoveCursor(1, 5);
    con.WriteText(common::Spaces(40));
    con.MoveCursor(1, 5);
    con.WriteText("Key " + std::to_string(n) + ": " + shown);
    if (code == 'b') con.WriteChar('\a');
    if (code == 'q') return;
  }
}

// The last line, on a terminal that may be gone.
void Report(const std::string& line) {
  try {
    common::WriteOutputLine(line);
    common::FlushOutput();
  } catch (const common::RuntimeError&) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "field";
  try {
    if (mode == "plain") {
      common::WriteOutputText("Create it? (C/Q) ");
      for (;;) {
        const int key = console::ReadPlainKey();
        common::WriteOutputLine("Key " + std::to_string(key));
        if (key == 'q' || key < 0) return 0;
      }
    }
    {
      console::NcursesTerminal terminal;
      Console con(terminal);
      if (mode == "keys") {
        RunKeys(con);
      } else if (mode == "pause") {
        DrawScene(con);
        con.MoveCursor(1, 3);
        con.WriteText("Pausing");
        // The pause measured here, where it happens, not by a watcher that
        // sees the screen change late.
        const auto start = std::chrono::steady_clock::now();
        con.Pause(1500);
        const auto paused =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        con.WriteText(" done after " + std::to_string(paused.count()) + " ms.");
        con.ReadKeyCode();
      } else if (mode == "glyphs") {
        for (int b = 0; b < 256; ++b) {
          con.MoveCursor(b % 64 + 1, b / 64 + 1);
          con.WriteChar(static_cast<char>(b == 7 || b == 8 || b == 10 || b == 13 ? ' ' : b));
        }
        // The four bytes that act when written are drawn as glyphs, too.
        con.MoveCursor(1, 6);
        con.WriteGlyphs("\a\b\n\r");
        con.ReadKeyCode();
      } else if (mode == "fail") {
        DrawScene(con);
        con.MoveCursor(1, 3);
        con.WriteText("Press a key to fail");
        con.ReadKeyCode();
        common::ThrowError(common::kDiskWriteError, "DEMO.DAT");
      } else {
        RunField(con, argc > 2 ? argv[2][0] : ' ', argc > 3 ? argv[3][0] : ' ');
      }
    }
    common::WriteOutputLine("Demo ended");
    common::FlushOutput();
    return 0;
  } catch (const common::Interrupted& e) {
    Report("Demo stopped by signal " + std::to_string(e.Signal()));
    return e.ExitCode();
  } catch (const common::RuntimeError& e) {
    Report(e.Report());
    return e.Code();
  }
}
