#include "editor/list_accounts.h"

#include <cstdint>
#include <string>

#include "door/account.h"
#include "common/record_file.h"
#include "common/text.h"
#include "console/console.h"
#include "console/edit_field.h"
#include "editor/sysop_questions.h"

namespace editor {

namespace {

// The name and its dots in columns 1 to 40, then the balances in 5 columns
// each (a longer number takes the room it needs).
void WriteAccountLine(console::Console& con, const door::AccountRecord& record) {
  const std::string name = record.Name.Get();
  con.WriteText(name);
  con.WriteText(common::Replicate(40 - static_cast<int>(name.size()), '.'));
  con.WriteText(" Time: ");
  con.WriteText(common::DecimalText(record.TimeBalance.Get(), 5));
  con.WriteText("  KBytes: ");
  con.WriteText(common::DecimalText(record.KByteBalance.Get(), 5));
  con.WriteLine();
}

}  // namespace

void ListAccounts(console::Console& con) {
  // The counter starts at 1 for the prompt row: the first page holds 19
  // accounts, every later one 20.
  int lines = 1;
  // The one spelling every screen uses: a Linux folder may hold a
  // "deposit.dat" beside it.
  auto file = common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName);
  const std::int32_t count = file.Count();
  con.SetForeground(con.scheme.fgWhite);
  con.SetBackground(con.scheme.bgBlue);
  con.ClearWindow();
  const std::string key = door::SearchKey(AskForName(con, "Name of account(s) to list: (ENTER=ALL): "));
  con.SetForeground(con.scheme.fgLightCyan);
  con.SetBackground(con.scheme.bgBlue);
  con.WriteLine();

  door::AccountRecord record;
  for (std::int32_t n = 0; n < count; ++n) {
    file.Read(record);
    if (door::MatchesListKey(record, key)) {
      WriteAccountLine(con, record);
      ++lines;
    }
    if (lines == 20) {
      con.WriteLine("Press any key...");
      WaitForKey(con);
      lines = 0;
    }
  }
  con.WriteLine("Press any key...");
  WaitForKey(con);
  file.Close();
}

}  // namespace editor
