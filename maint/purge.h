#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "common/record_fields.h"

namespace maint {

// One message of DEPOSIT.MSG, 144 bytes. Only the last byte is ours to read:
// the door marks a message for removal by making it non-zero.
struct MessageRecord {
  std::uint8_t Message[143];
  std::uint8_t DeletedFlag;  // 143
};
static_assert(sizeof(MessageRecord) == 144 && std::is_trivially_copyable_v<MessageRecord>);
static_assert(offsetof(MessageRecord, DeletedFlag) == 143);

// One transaction of BANKBOOK.DAT, 121 bytes. Only the date is read; the rest
// is the door's and is copied as it stands.
struct HistoryRecord {
  std::uint8_t DoorHead[36];
  common::CountedString<84> HistoryDate;  // 36  "MM-DD-YY"
};
static_assert(sizeof(HistoryRecord) == 121 && std::is_trivially_copyable_v<HistoryRecord>);
static_assert(offsetof(HistoryRecord, HistoryDate) == 36);

inline constexpr const char* kMessageFileName = "DEPOSIT.MSG";
inline constexpr const char* kHistoryFileName = "BANKBOOK.DAT";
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

}  // namespace maint
