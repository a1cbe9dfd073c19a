#pragma once

#include <cstdint>
#include <string_view>

#include "batch/run_options.h"
#include "door/message_history.h"

namespace batch {

// "DEPOSIT.$", character 254, "!": the DOS name, with 254 as its UTF-8 glyph.
inline constexpr const char* kPurgeTempName = "DEPOSIT.$\u25A0!";

// The door's day count from a two-digit-year "MM-DD-YY": day 1 is 1 January
// 1993, every year has 365 days, and the year arithmetic wraps in 8 and 16
// bits exactly as the door's does, so that both agree on a record's age (the
// count falls by 8,595 from the last day of 1999 to the first of 2000).
std::int32_t DayNumber(std::string_view date);

// The previous generations the passes keep (MaintenanceOptions): names no
// DOS program can make, so the door's files never collide with them.
inline constexpr const char* kMessagesPreviousName = "DEPOSIT.MSG.bak";
inline constexpr const char* kHistoryPreviousName = "BANKBOOK.DAT.bak";

// What a purge did: how many records went (in a dry run, how many would),
// or that there was no file to purge.
struct PurgeCount {
  std::int64_t removed = 0;
  bool file_found = true;
};

// Drops the messages marked for removal. When DEPOSIT.MSG is missing it says
// so and removes none; where options.missing_message_file_stops, its line is
// the DOS one and the run stops there.
// A previous generation that cannot be kept is warned of and counted in
// `backups_skipped`.
PurgeCount MessagePurge(const MaintenanceOptions& options = {}, std::int64_t* backups_skipped = nullptr);

// Drops the transactions more than `days` days older than today, counted by
// DayNumber. A missing BANKBOOK.DAT is reported, and the run goes on.
PurgeCount HistoryPurge(std::int32_t days, const MaintenanceOptions& options = {},
                        std::int64_t* backups_skipped = nullptr);

}  // namespace batch
