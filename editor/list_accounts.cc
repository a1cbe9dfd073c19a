#include "editor/list_accounts.h"

#include <cstdint>
#include <string>

#include "door/account.h"
#include "common/text.h"
#include "console/console.h"
#include "editor/account_search.h"
#include "editor/sysop_questions.h"

namespace editor {

void ListAccounts(console::Console& con) {
  // The counter starts at 1 for the prompt row: the first page holds 19
  // accounts, every later one 20.
  int lines = 1;
  // The one spelling every screen uses: a Linux folder may hold a
  // "deposit.dat" beside it. The count is taken before the name is asked for,
  // and the file is not held open while the sysop types it or reads a page.
  AccountReader reader;
  con.SetForeground(con.scheme.fgWhite);
  con.SetBackground(con.scheme.bgBlue);
  con.ClearWindow();
  const std::string key = door::SearchKey(AskForName(con, "Name of account(s) to list: (ENTER=ALL): "));
  con.SetForeground(con.scheme.fgLightCyan);
  con.SetBackground(con.scheme.bgBlue);
  con.WriteLine();

  while (const door::AccountRecord* record = reader.NextMatch(door::MatchesListKey, key)) {
    con.WriteText(door::ListLine(*record));
    con.WriteLine();
    ++lines;
    if (lines == 20) {
      con.WriteLine("Press any key...");
      reader.Release();
      WaitForKey(con);
      lines = 0;
    }
  }
  con.WriteLine("Press any key...");
  WaitForKey(con);
}

}  // namespace editor
