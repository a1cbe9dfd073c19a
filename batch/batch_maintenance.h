#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "batch/run_options.h"

namespace batch {

// How the unattended run ended. kComplete gets the closing banner of
// "/MAINT"; each other end is a stop with its own line, before any change
// but for kNoMessageFile, which comes after the account pass and only where
// a missing DEPOSIT.MSG stops the run (MaintenanceOptions).
enum class RunEnd {
  kComplete,
  kNoDoorConfig,       // DEPOSIT.CFG missing
  kNoBoardConfig,      // DIR/CONFIG.RA missing
  kNoUserFile,         // USERS.BBS missing in the message base path
  kNoMessageFile,      // DEPOSIT.MSG missing, after the account pass ("DIR /MAINT")
  kNoUsers,            // USERS.BBS, or the user list, holds no user while DEPOSIT.DAT holds accounts
  kBadUserList,        // a line of the user list is no name the door's files can hold
  kNotRemoteAccess2,   // CONFIG.RA shorter than a RemoteAccess 2.x one
  kBoardBusy,          // callers still on line at the end of the wait
};

// What the run did (in a dry run, what it would have done).
struct RunTally {
  std::int64_t accounts_kept = 0;
  std::int64_t accounts_dropped = 0;
  std::int64_t messages_removed = 0;
  std::int64_t transactions_removed = 0;
  // Previous generations that could not be kept: a directory (or another
  // entry that is no file) stands at a ".bak" name. The run goes on.
  std::int64_t backups_skipped = 0;
};

struct RunOutcome {
  RunEnd end = RunEnd::kComplete;
  RunTally tally;
  // The passes that went through, in the order they run: a run-time error
  // or an exit signal leaves the ones after it undone.
  bool accounts_cleaned = false;
  bool messages_purged = false;
  bool transactions_purged = false;
  // The purges found no file to purge (each then went through, removing none).
  bool no_message_file = false;
  bool no_history_file = false;
  // The host directories the run writes, absolute and with every link
  // resolved: the door's, then the log's where it is another. Known from
  // the moment DEPOSIT.CFG is read; empty before.
  std::vector<std::string> written_directories;
  // A stop for a board file not found (kNoBoardConfig, kNoUserFile): where
  // on the host it was looked for (common::HostPathNote), "" when the stop
  // line shows that already.
  std::string host_path_note;
};

// The unattended run: `directory` is the directory of CONFIG.RA as typed
// (a host path or a DOS path), unused when options.users_from gives the
// board's users. Writes plain lines to standard output.
RunOutcome BatchMaintenance(std::string_view directory, const MaintenanceOptions& options = {});
// The same, filling `outcome` as the run goes, so that a caller sees what
// was done when a run-time error or an exit signal ends the run.
void BatchMaintenance(std::string_view directory, const MaintenanceOptions& options, RunOutcome& outcome);

}  // namespace batch

namespace batch {

// What the account pass would keep and drop, counted without a change, a
// lock or a line of output: the board's users read as the run reads them,
// DEPOSIT.DAT only read. `end` is kComplete when the pass was counted, and
// otherwise the stop that would come before it (kNoBoardConfig,
// kNotRemoteAccess2, kNoUserFile, kNoUsers). Without a DEPOSIT.DAT nothing
// is counted and nothing dropped.
RunOutcome CountDroppedAccounts(std::string_view directory, bool drop_deleted_users);

}  // namespace batch
