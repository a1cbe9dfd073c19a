/*
 * Sends the run's lines to the output: quiet silences progress lines and the notice of a lock
 * wait, but not stop lines.
 */
#include "batch/run_options.h"

#include "common/output.h"

namespace batch {

void Say(const MaintenanceOptions& options, std::string_view cp437_line) {
  if (!options.quiet) common::WriteOutputLine(cp437_line);
}

void SayStop(std::string_view cp437_line) { common::WriteOutputLine(cp437_line); }

door::LockWaitNotice LockNotice(const MaintenanceOptions& options) {
  if (options.quiet) return [](std::string_view) {};
  return door::PrintLockWaitMessage;
}

}  // namespace batch
