#pragma once

// "tillkeep --maint": the unattended run with its options, closed by a
// summary line, with an exit status for every way it ends.

#include "tillkeep/command_line.h"

namespace tillkeep {

// Runs the command and gives its exit status. TILLKEEP_IDLE_TIMING
// ("POLL_MS,MINUTE_MS") shortens the idle wait's look and minute for tests.
int RunMaintCommand(const MaintCommand& command);

}  // namespace tillkeep
