// Runs one write path of tillkeep on its own, so the fault suite can put it
// under the shim: "maint DIR" is the unattended run of "tillkeep DIR /MAINT";
// "delete NAME" is the Delete Account screen on a headless console, with NAME
// typed and every match accepted.

#include <cstdio>
#include <string_view>

#include "common/error.h"
#include "common/output.h"
#include "batch/batch_maintenance.h"
#include "console/console.h"
#include "console/headless_terminal.h"
#include "console/keys.h"
#include "editor/delete_account.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fault_driver maint DIR | delete NAME\n");
    return 64;
  }
  std::string_view mode = argv[1];
  try {
    if (mode == "maint") {
      batch::BatchMaintenance(argv[2]);
    } else if (mode == "delete") {
      console::HeadlessTerminal terminal;
      terminal.Type(argv[2]);
      terminal.Press(console::keys::kEnter);
      terminal.Type("Y");
      console::Console con(terminal);
      editor::DeleteAccount(con);
    } else {
      std::fprintf(stderr, "fault_driver: unknown mode %s\n", argv[1]);
      return 64;
    }
    common::FlushOutput();
    return 0;
  } catch (const common::RuntimeError& error) {
    return common::ReportRuntimeError(error);
  }
}
