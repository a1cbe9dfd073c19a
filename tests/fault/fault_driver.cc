// Runs one write path of tillkeep on its own, so the fault and co-user suites
// can run it as a program: "maint DIR" is the unattended run of "tillkeep DIR
// /MAINT"; the others are editor screens on a headless console with their keys
// scripted: "delete NAME" (every match accepted), "create NAME" (the new
// account left with F10), "edit NAME" (the first match edited and saved),
// "limits" (a record added and saved), "config" (saved as it is), and
// "newfile", the start's creation of a missing DEPOSIT.DAT after "C".

#include <cstdio>
#include <string_view>

#include "common/error.h"
#include "common/dos_path.h"
#include "common/record_file.h"
#include "common/output.h"
#include "common/run_main.h"
#include "batch/batch_maintenance.h"
#include "console/console.h"
#include "console/headless_terminal.h"
#include "console/keys.h"
#include "door/account.h"
#include "editor/account_editor.h"
#include "editor/config_editor.h"
#include "editor/delete_account.h"
#include "editor/limits_editor.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: fault_driver maint DIR | delete NAME | create NAME | edit NAME | limits | "
               "config | newfile\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string_view mode = argv[1];
  const bool named = mode == "maint" || mode == "delete" || mode == "create" || mode == "edit";
  if (argc != (named ? 3 : 2)) return Usage();
  namespace keys = console::keys;
  // As tillkeep's main does: the same start and the same reports.
  return common::RunMain([&]() -> int {
    try {
      console::HeadlessTerminal terminal;
      console::Console con(terminal);
      if (mode == "maint") {
        batch::BatchMaintenance(argv[2]);
      } else if (mode == "delete") {
        terminal.Type({argv[2], keys::kEnter, "Y"});
        editor::DeleteAccount(con);
      } else if (mode == "create") {
        terminal.Type({argv[2], keys::kEnter, keys::kF10});
        editor::AccountEditor(con, false);
      } else if (mode == "edit") {
        terminal.Type({argv[2], keys::kEnter, "Y", keys::kDown, "7", keys::kF10, "Y"});
        editor::AccountEditor(con, true);
      } else if (mode == "limits") {
        terminal.Type({keys::kIns, keys::kF10, "Y"});
        editor::LimitsEditor(con);
      } else if (mode == "config") {
        terminal.Type({keys::kF10, "Y"});
        editor::ConfigEditor(con);
      } else if (mode == "newfile") {
        if (!common::FileExists(door::kAccountFileName))
          common::RecordFile<door::AccountRecord>::Create(door::kAccountFileName).Close();
      } else {
        return Usage();
      }
      return 0;
    } catch (const console::ScriptExhausted&) {
      std::fprintf(stderr, "fault_driver: the screen wanted more keys\n");
      return 70;
    }
  });
}
