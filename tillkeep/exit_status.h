#pragma once

// The exit statuses of tillkeep. "DIR /MAINT" ends with 0 on every path but
// a run-time error, as the DOS program did; "--maint" and "--list" give each
// way a run can end a status of its own, so a scheduler can tell a good night
// from a bad one; "--check" ends with 1 when it found something. A run-time
// error's number is its status everywhere (2, 3, 4, 5, 33, 100, 101, 103),
// and a signal gives 128 + its number.

#include "batch/batch_maintenance.h"

namespace tillkeep {

inline constexpr int kExitDone = 0;
inline constexpr int kExitNoTerminal = 1;  // the editor, without a terminal it can use
inline constexpr int kExitFound = 1;       // --check found something
inline constexpr int kExitUsage = 2;       // a wrong GNU command line
// Early stops, before any change.
inline constexpr int kExitNoDoorConfig = 10;
inline constexpr int kExitNoBoardConfig = 11;
inline constexpr int kExitNoUserFile = 12;
inline constexpr int kExitNoAccountFile = 14;  // --list or --check without DEPOSIT.DAT
// Guards, before any change.
inline constexpr int kExitNoUsers = 20;
inline constexpr int kExitNotRemoteAccess2 = 21;
inline constexpr int kExitBadUserList = 22;  // --users-from: a line that is no name
// --wait-idle: callers still on line at the limit; nothing changed.
inline constexpr int kExitBoardBusy = 30;
// The run went through, but a previous generation (--backup) could not be
// kept: something that is no file stands at a ".bak" name.
inline constexpr int kExitBackupSkipped = 40;

int MaintExitStatus(batch::RunEnd end);

}  // namespace tillkeep
