#pragma once

#include <cstdint>
#include <string_view>

#include "door/message_history.h"

namespace batch {

// "DEPOSIT.$", character 254, "!": the DOS name, with 254 as its UTF-8 glyph.
inline constexpr const char* kPurgeTempName = "DEPOSIT.$\u25A0!";

// The door's day count from a two-digit-year "MM-DD-YY": day 1 is 1 January
// 1993, every year has 365 days, and the year arithmetic wraps in 8 and 16
// bits exactly as the door's does, so that both agree on a record's age (the
// count falls by 8,595 from the last day of 1999 to the first of 2000).
std::int32_t DayNumber(std::string_view date);

// Drops the messages marked for removal. When DEPOSIT.MSG is missing it says
// so and returns false: the run stops there.
bool MessagePurge();

// Drops the transactions more than `days` days older than today, counted by
// DayNumber. A missing BANKBOOK.DAT is reported, and the run goes on.
void HistoryPurge(std::int32_t days);

}  // namespace batch
