#pragma once

#include <cstdint>
#include <optional>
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

// Drops the messages marked for removal and gives how many went (in a dry
// run, how many would). When DEPOSIT.MSG is missing it says so and gives
// none: the run stops there.
// A previous generation that cannot be kept is warned of and counted in
// `backups_skipped`.
std::optional<std::int64_t> MessagePurge(const MaintenanceOptions& options = {},
                                         std::int64_t* backups_skipped = nullptr);

// Drops the transactions more than `days` days older than today, counted by
// DayNumber, and gives how many went. A missing BANKBOOK.DAT is reported, and
// the run goes on.
std::int64_t HistoryPurge(std::int32_t days, const MaintenanceOptions& options = {},
                          std::int64_t* backups_skipped = nullptr);

}  // namespace batch
