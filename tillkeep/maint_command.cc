#include "tillkeep/maint_command.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/output.h"
#include "common/text.h"
#include "tillkeep/exit_status.h"

namespace tillkeep {

namespace {

// "POLL_MS,MINUTE_MS"; anything else leaves the timing as it is.
void ApplyIdleTimingSeam(batch::IdleTiming& timing) {
  const char* seam = std::getenv("TILLKEEP_IDLE_TIMING");
  if (seam == nullptr) return;
  long poll = 0, minute = 0;
  char end = 0;
  if (std::sscanf(seam, "%ld,%ld%c", &poll, &minute, &end) != 2 || poll <= 0 || minute <= 0) return;
  timing.poll = std::chrono::milliseconds(poll);
  timing.minute = std::chrono::milliseconds(minute);
}

std::string SummaryLine(const batch::RunOutcome& outcome, bool dry_run, int status,
                        std::chrono::duration<double> took) {
  std::string line = "Summary";
  const bool early = outcome.end != batch::RunEnd::kComplete;
  const bool no_backup = !early && status == kExitBackupSkipped;
  if (dry_run || early || no_backup) {
    line += " (";
    if (dry_run) line += "dry run, nothing changed";
    if (dry_run && (early || no_backup)) line += "; ";
    if (early) line += "stopped early, exit status " + std::to_string(status);
    if (no_backup) line += "a backup not kept, exit status " + std::to_string(status);
    line += ")";
  }
  const batch::RunTally& t = outcome.tally;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", took.count());
  line += ": accounts kept " + std::to_string(t.accounts_kept) + ", dropped " +
          std::to_string(t.accounts_dropped) + "; messages removed " +
          std::to_string(t.messages_removed) + "; transactions removed " +
          std::to_string(t.transactions_removed) + "; " + seconds + " seconds.";
  return line;
}

}  // namespace

int MaintExitStatus(batch::RunEnd end) {
  switch (end) {
    case batch::RunEnd::kComplete: return kExitDone;
    case batch::RunEnd::kNoDoorConfig: return kExitNoDoorConfig;
    case batch::RunEnd::kNoBoardConfig: return kExitNoBoardConfig;
    case batch::RunEnd::kNoUserFile: return kExitNoUserFile;
    case batch::RunEnd::kNoMessageFile: return kExitNoMessageFile;
    case batch::RunEnd::kNoUsers: return kExitNoUsers;
    case batch::RunEnd::kNotRemoteAccess2: return kExitNotRemoteAccess2;
    case batch::RunEnd::kBadUserList: return kExitBadUserList;
    case batch::RunEnd::kBoardBusy: return kExitBoardBusy;
  }
  return kExitDone;
}

int RunMaintCommand(const MaintCommand& command) {
  batch::MaintenanceOptions options = command.options;
  ApplyIdleTimingSeam(options.idle_timing);
  const auto start = std::chrono::steady_clock::now();
  batch::RunOutcome outcome = batch::BatchMaintenance(command.directory, options);
  int status = MaintExitStatus(outcome.end);
  if (status == kExitDone && outcome.tally.backups_skipped > 0) status = kExitBackupSkipped;
  common::WriteOutputLine(SummaryLine(outcome, options.dry_run, status,
                                      std::chrono::steady_clock::now() - start));
  return status;
}

}  // namespace tillkeep
