// Runs one of the editor's saves on a headless console, so the test beside
// the door can run it as a program next to the door stand-in:
//   "delete NAME": Delete Account with NAME typed and the first match taken;
//   "edit NAME DIGIT": Edit Account on the first match of NAME, the last
//   digit of its time balance replaced by DIGIT, then saved. It prints
//   "EDIT delta", the minutes the sysop's change moved the balance by.

#include <cstdio>
#include <string>
#include <string_view>

#include "common/output.h"
#include "common/run_main.h"
#include "common/text.h"
#include "console/console.h"
#include "console/headless_terminal.h"
#include "console/keys.h"
#include "editor/account_editor.h"
#include "editor/delete_account.h"

namespace {

constexpr std::string_view kTimeLabel = "Time Balance................... ";

// The balance the form showed first: what the sysop started from.
long ShownBalance(const console::HeadlessTerminal& terminal) {
  for (const console::Screen& frame : terminal.Frames())
    for (int row = 1; row <= 25; ++row) {
      const std::string text = frame.RowText(row);
      if (text.rfind(kTimeLabel, 0) == 0) return std::stol(text.substr(kTimeLabel.size()));
    }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (!((mode == "delete" && argc == 3) || (mode == "edit" && argc == 4))) {
    std::fprintf(stderr, "usage: editor_driver delete NAME | edit NAME DIGIT\n");
    return 64;
  }
  // As the programs end, so the suite reads the same reports.
  return common::RunMain([&] {
    console::HeadlessTerminal terminal;
    terminal.Type(argv[2]);
    terminal.Press(console::keys::kEnter);
    terminal.Type("Y");
    if (mode == "edit") {
      terminal.Press(console::keys::kEnd);
      terminal.Press(console::keys::kBackspace);
      terminal.Type(argv[3]);
      terminal.Press(console::keys::kF10);
      terminal.Type("Y");
    }
    console::Console con(terminal);
    if (mode == "delete") {
      editor::DeleteAccount(con);
    } else {
      editor::AccountEditor(con, true);
      const long shown = ShownBalance(terminal);
      const long edited = (shown / 10) * 10 + (argv[3][0] - '0');
      common::WriteOutputLine("EDIT " + common::DecimalText(static_cast<std::int64_t>(edited - shown)));
    }
    return 0;
  });
}
