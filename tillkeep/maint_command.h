#pragma once

// "tillkeep --maint": the unattended run with its options, closed by a
// summary line, with an exit status for every way it ends.

#include <string>

#include "batch/batch_maintenance.h"
#include "tillkeep/command_line.h"

namespace tillkeep {

// How a --maint run ended, as its summary line says it.
struct RunStop {
  int status = 0;
  // What ended the run before its end ("run-time error 3", "SIGTERM");
  // empty when the run came to its end, complete or stopped early.
  std::string by;
};

// The one summary line of a --maint run, in every form: what was done (in a
// dry run, what would be), which passes were not, and why the run stopped.
std::string SummaryLine(const batch::RunOutcome& outcome, bool dry_run, const RunStop& stop, double seconds);

// Runs the command and gives its exit status. TILLKEEP_IDLE_TIMING
// ("POLL_MS,MINUTE_MS") shortens the idle wait's look and minute for tests.
int RunMaintCommand(const MaintCommand& command);

}  // namespace tillkeep
