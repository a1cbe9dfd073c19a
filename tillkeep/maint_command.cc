#include "tillkeep/maint_command.h"

#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/error.h"
#include "common/output.h"
#include "common/signals.h"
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
  // The trailing %c catches leftover text: "50,200" converts two items and is taken, "50,200x"
  // converts three and is refused. Both numbers must be positive, and neither is stored unless
  // both pass.
  if (std::sscanf(seam, "%ld,%ld%c", &poll, &minute, &end) != 2 || poll <= 0 || minute <= 0) return;
  timing.poll = std::chrono::milliseconds(poll);
  timing.minute = std::chrono::milliseconds(minute);
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
  }
  return "signal " + std::to_string(signal);
}

// A host path as a word of a systemd unit's list: "%" doubled, since the
// unit would read it as a specifier, and in double quotes with C escapes
// where a blank, a quote or a backslash would split or change it.
std::string UnitWord(const std::string& path) {
  const bool quoted = path.find_first_of(" \t\"'\\") != std::string::npos;
  std::string word = quoted ? "\"" : "";
  for (char c : path) {
    if (quoted && (c == '"' || c == '\\')) word += '\\';
    if (c == '%') word += '%';
    word += c;
  }
  return quoted ? word + "\"" : word;
}

// The directories a real run writes, for the sysop to give the service
// (ReadWritePaths, under ProtectSystem=strict), before a dry run's summary.
void WriteWrittenDirectories(const batch::RunOutcome& outcome) {
  if (outcome.written_directories.empty()) return;
  std::string line = "Directories the run writes (a systemd unit's ReadWritePaths):";
  for (const std::string& directory : outcome.written_directories) line += " " + UnitWord(directory);
  // The paths are the host's own text, not the door's.
  common::WriteOutputLine(common::Utf8ToCp437(line));
}

}  // namespace

std::string SummaryLine(const batch::RunOutcome& outcome, bool dry_run, const RunStop& stop, double seconds) {
  const bool interrupted = !stop.by.empty();
  const bool early = !interrupted && outcome.end != batch::RunEnd::kComplete;
  const bool no_backup = !interrupted && !early && stop.status == kExitBackupSkipped;
  std::vector<std::string> notes;
  if (dry_run) notes.push_back(early || interrupted ? "dry run" : "dry run, nothing changed");
  if (early) notes.push_back("stopped early, exit status " + std::to_string(stop.status));
  if (no_backup) notes.push_back("a backup not kept, exit status " + std::to_string(stop.status));
  if (interrupted) notes.push_back("stopped by " + stop.by);
  std::string line = "Summary";
  for (std::size_t i = 0; i < notes.size(); ++i) line += (i == 0 ? " (" : "; ") + notes[i];
  if (!notes.empty()) line += ")";
  line += ": ";

  const batch::RunTally& t = outcome.tally;
  if (early || !outcome.accounts_cleaned) {
    // Every early stop comes before the first change; a run-time error or a
    // signal within the account pass leaves DEPOSIT.DAT as it was.
    line += "nothing changed";
  } else {
    const std::string removed = dry_run ? "to remove " : "removed ";
    line += dry_run ? "accounts to keep " + std::to_string(t.accounts_kept) + ", to drop " +
                          std::to_string(t.accounts_dropped)
                    : "accounts kept " + std::to_string(t.accounts_kept) + ", dropped " +
                          std::to_string(t.accounts_dropped);
    line += "; messages ";
    if (!outcome.messages_purged) line += "not purged";
    else line += removed + std::to_string(t.messages_removed) + (outcome.no_message_file ? " (no DEPOSIT.MSG)" : "");
    line += "; transactions ";
    if (!outcome.transactions_purged) line += "not purged";
    else
      line += removed + std::to_string(t.transactions_removed) +
              (outcome.no_history_file ? " (no BANKBOOK.DAT)" : "");
  }
  char took[32];
  std::snprintf(took, sizeof took, "%.2f", seconds);
  line += std::string("; ") + took + " seconds.";
  return line;
}

int MaintExitStatus(batch::RunEnd end) {
  switch (end) {
    case batch::RunEnd::kComplete: return kExitDone;
    case batch::RunEnd::kNoDoorConfig: return kExitNoDoorConfig;
    case batch::RunEnd::kNoBoardConfig: return kExitNoBoardConfig;
    case batch::RunEnd::kNoUserFile: return kExitNoUserFile;
    case batch::RunEnd::kNoUsers: return kExitNoUsers;
    case batch::RunEnd::kNotRemoteAccess2: return kExitNotRemoteAccess2;
    case batch::RunEnd::kBadUserList: return kExitBadUserList;
    case batch::RunEnd::kBoardBusy: return kExitBoardBusy;
    // Only "DIR /MAINT" stops there: --maint purges no messages then, and goes on.
    case batch::RunEnd::kNoMessageFile: break;
  }
  throw common::RuntimeError(common::kInternalError, "internal error (an end --maint never has)", "");
}

int RunMaintCommand(const MaintCommand& command) {
  batch::MaintenanceOptions options = command.options;
  options.missing_message_file_stops = false;
  ApplyIdleTimingSeam(options.idle_timing);
  const auto start = std::chrono::steady_clock::now();
  batch::RunOutcome outcome;
  // A run-time error or a signal gets its summary too, of what was done
  // before it; then it goes on to main, which reports it and gives its status.
  auto summary = [&](const RunStop& stop) {
    const bool directories = options.dry_run && !options.quiet && stop.by.empty();
    if (directories) WriteWrittenDirectories(outcome);
    common::WriteOutputLine(
        SummaryLine(outcome, options.dry_run, stop,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()));
  };
  // When the console is what failed, the summary fails too: the error it
  // would have closed is the one main reports.
  auto summary_before_leaving = [&](const RunStop& stop) {
    try {
      summary(stop);
    } catch (const common::RuntimeError&) {
    }
  };
  try {
    batch::BatchMaintenance(command.directory, options, outcome);
  } catch (const common::RuntimeError& error) {
    summary_before_leaving({.status = error.Code(), .by = "run-time error " + std::to_string(error.Code())});
    throw;
  } catch (const std::bad_alloc&) {
    summary_before_leaving(
        {.status = common::kHeapOverflow, .by = "run-time error " + std::to_string(common::kHeapOverflow)});
    throw;
  } catch (const common::Interrupted& interrupted) {
    summary_before_leaving({.status = interrupted.ExitCode(), .by = SignalName(interrupted.Signal())});
    throw;
  }
  int status = MaintExitStatus(outcome.end);
  if (status == kExitDone && outcome.tally.backups_skipped > 0) status = kExitBackupSkipped;
  summary({.status = status, .by = {}});
  return status;
}

}  // namespace tillkeep
