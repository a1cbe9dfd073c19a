#pragma once

// The door's message base and transaction history, as far as the clean-up
// run reads them.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/record_fields.h"

namespace door {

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

}  // namespace door
