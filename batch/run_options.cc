/*
 * Applies the quiet option to the run's output: progress lines and the lock-wait notice heed it,
 * while stop lines and the backup warning go out regardless.
 */
#include "batch/run_options.h"

#include <string>

#include "common/output.h"

namespace batch {

void Say(const MaintenanceOptions& options, std::string_view cp437_line) {
  if (!options.quiet) common::WriteOutputLine(cp437_line);
}

void SayStop(std::string_view cp437_line) { common::WriteOutputLine(cp437_line); }

void WarnNoPreviousGeneration(std::string_view previous_name) {
  SayStop("Warning: " + std::string(previous_name) + " is not a file; no backup kept under that name.");
}

door::LockWaitNotice LockNotice(const MaintenanceOptions& options) {
  // Quiet gives a callable that does nothing, not an empty one, so the notice can be called under
  // either setting.
  if (options.quiet) return [](std::string_view) {};
  return door::PrintLockWaitMessage;
}

}  // namespace batch
