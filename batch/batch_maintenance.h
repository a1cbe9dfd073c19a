#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "batch/run_options.h"

namespace batch {

// How the unattended run ended. kComplete gets the closing banner of
// "/MAINT"; each other end is a stop with its own line, before any change
// but for kNoMessageFile, which comes after the account pass.
enum class RunEnd {
  kComplete,
  kNoDoorConfig,       // DEPOSIT.CFG missing
  kNoBoardConfig,      // DIR/CONFIG.RA missing
  kNoUserFile,         // USERS.BBS missing in the message base path
  kNoMessageFile,      // DEPOSIT.MSG missing, after the account pass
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
  // A stop for a board file not found (kNoBoardConfig, kNoUserFile): where
  // on the host it was looked for (common::HostPathNote), "" when the stop
  // line shows that already.
  std::string host_path_note;
};

// The unattended run: `directory` is the directory of CONFIG.RA as typed
// (a host path or a DOS path), unused when options.users_from gives the
// board's users. Writes plain lines to standard output.
RunOutcome BatchMaintenance(std::string_view directory, const MaintenanceOptions& options = {});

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
