// Runs one write path of tillkeep on its own, so the fault suite can put it
// under the shim: "maint DIR" is the unattended run of "tillkeep DIR /MAINT";
// "delete NAME" is the Delete Account screen on a headless console, with NAME
// typed and every match accepted.

#include <cstdio>
#include <string_view>

#include "common/error.h"
#include "common/output.h"
#include "maint/batch_maintenance.h"
#ifdef FAULT_DRIVER_DELETE
#define FAULT_DRIVER_HAS_DELETE 1
#include "console/console.h"
#include "console/headless_terminal.h"
#include "console/keys.h"
#include "maint/screens.h"
#endif

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fault_driver maint DIR | delete NAME\n");
    return 64;
  }
  std::string_view mode = argv[1];
  try {
    if (mode == "maint") {
      maint::BatchMaintenance(argv[2]);
#ifdef FAULT_DRIVER_HAS_DELETE
    } else if (mode == "delete") {
      console::HeadlessTerminal terminal;
      terminal.Type(argv[2]);
      terminal.Press(console::keys::kEnter);
      terminal.Type("Y");
      console::Console con(terminal);
      maint::DeleteAccount(con);
#endif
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
