/*
 * Runs the main menu and calls the screen the sysop picks. MainMenu repaints the title and menu on
 * every round, because the screens it calls draw over them, and ChooseEntry returns a number from
 * 1 to 7 that the switch turns into a call. BannerLines only supplies text and draws nothing.
 */
#include "editor/main_menu.h"

#include "common/text.h"
#include "console/console.h"
#include "console/keys.h"
#include "editor/account_editor.h"
#include "editor/config_editor.h"
#include "editor/delete_account.h"
#include "editor/limits_editor.h"
#include "editor/list_accounts.h"

namespace editor {

namespace {

// The entry count, the texts and the switch in MainMenu go together: a number without a case of
// its own falls to the default and quits.
constexpr int kEntries = 7;
constexpr int kFirstRow = 12;
// Each text is 19 characters, so the entries fill columns 31 to 49 and rows 12 to 18, just inside
// the box drawn from (30, 11) to (50, 19). A longer text or an eighth entry would write over the
// frame.
constexpr int kMenuColumn = 31;

constexpr const char* kEntryTexts[kEntries] = {
    " Edit Account      ", " Delete Account    ", " Create Account    ",
    " List Accounts     ", " Setup Limits      ", " Configuration     ",
    " Quit              ",
};

void DrawTitleAndMenu(console::Console& con) {
  const auto& s = con.scheme;
  con.SetForeground(s.fgWhite);
  con.bgNormal = 1;
  con.SetBackground(s.bgBlue);
  con.ClearWindow();
  console::DrawBox(con, 10, 2, 70, 6, s.fgWhite, s.bgCyan, 2);
  con.SetForeground(s.fgYellow);
  con.MoveCursor(17, 3);
  con.WriteText("TILLKEEP - Online Timevault Maintenance Utility");
  con.MoveCursor(20, 4);
  con.WriteText(kCreditsLine);
  con.MoveCursor(25, 5);
  con.WriteText("For Online Timevault version 5.3");
  console::DrawBox(con, 30, 11, 50, 19, s.fgYellow, s.bgRed, 2);
}

// The bar loop: Up and Down move the bar round the seven entries, Enter picks
// the one under it; every other key leaves the menu as it is.
int ChooseEntry(console::Console& con) {
  const auto& s = con.scheme;
  // Every call starts on the first entry, so the bar does not remember the last choice after a
  // screen returns.
  int selection = 1;
  for (;;) {
    // All entries are redrawn in the plain colours before the bar goes over one of them, which
    // wipes the bar from its old place.
    con.SetForeground(s.fgLightCyan);
    con.SetBackground(s.bgRed);
    for (int entry = 1; entry <= kEntries; ++entry) {
      con.MoveCursor(kMenuColumn, kFirstRow + entry - 1);
      con.WriteText(kEntryTexts[entry - 1]);
    }
    con.SetForeground(s.fgWhite);
    con.SetBackground(s.bgBlack);
    con.MoveCursor(kMenuColumn, kFirstRow + selection - 1);
    con.WriteText(kEntryTexts[selection - 1]);

    int key = con.ReadKeyCode();
    if (key == 0) {
      int scan = con.ReadKeyCode();
      if (scan == console::keys::kDown.scan) selection = selection == kEntries ? 1 : selection + 1;
      if (scan == console::keys::kUp.scan) selection = selection == 1 ? kEntries : selection - 1;
    }
    // Tests the first code, which is still 0 after an extended key, so a second code of 13 cannot
    // pass for Enter.
    if (key == 13) return selection;
  }
}

}  // namespace

std::vector<std::string> BannerLines() {
  return {
      "",
      "TILLKEEP - Timevault Sysop's Maintenance Utility",
      std::string(kCreditsLine),
      "For use with Online Timevault 5.3.",
      "",
  };
}

void MainMenu(console::Console& con) {
  for (bool quit = false; !quit;) {
    DrawTitleAndMenu(con);
    switch (ChooseEntry(con)) {
      case 1: AccountEditor(con, true); break;
      case 2: DeleteAccount(con); break;
      case 3: AccountEditor(con, false); break;
      case 4: ListAccounts(con); break;
      case 5: LimitsEditor(con); break;
      case 6: ConfigEditor(con); break;
      default: quit = true; break;
    }
  }
  // The literal colours, in both schemes.
  con.SetForeground(7);
  con.SetBackground(0);
  con.ClearWindow();
  con.Present();
}

}  // namespace editor
