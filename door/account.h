#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/record_fields.h"

namespace door {

// An account name's room: the door keeps a name in 35 characters and matches
// nothing longer. Every name rule of these tools (a new account's name, a
// posted name, a name key, the name the sysop types) is cut to it.
inline constexpr std::size_t kAccountNameLength = 35;

// One account of DEPOSIT.DAT, 151 bytes, no gaps. The door keeps values of its
// own in DoorValue, DoorValues, DoorByte and DoorTail: these tools set them in
// a new record and otherwise carry them through untouched.
struct AccountRecord {
  common::CountedString<kAccountNameLength> Name;  //   0
  common::Int32LE DoorValue;                  //  36
  common::Int32LE TimeBalance;                //  40  minutes
  common::Int32LE KByteBalance;               //  44
  common::CountedString<8> LastTimeDeposit;   //  48  "MM-DD-YY", never validated
  common::CountedString<8> LastTimeWithdraw;  //  57
  common::CountedString<8> LastKByteDeposit;  //  66
  common::CountedString<8> LastKByteWithdraw; //  75
  common::Int32LE DoorValues[4];              //  84
  std::uint8_t AllowRob;              // 100  0 no, 1 yes, 2 ask
  std::uint8_t DoorByte;              // 101
  std::uint8_t DoorTail[49];          // 102
};

inline constexpr std::size_t kAccountRecordSize = 151;
static_assert(sizeof(AccountRecord) == kAccountRecordSize);
static_assert(std::is_trivially_copyable_v<AccountRecord> && std::is_standard_layout_v<AccountRecord>);
static_assert(offsetof(AccountRecord, Name) == 0);
static_assert(offsetof(AccountRecord, DoorValue) == 36);
static_assert(offsetof(decltype(AccountRecord::Name), chars) == 1);
static_assert(offsetof(AccountRecord, TimeBalance) == 40);
static_assert(offsetof(AccountRecord, KByteBalance) == 44);
static_assert(offsetof(AccountRecord, LastTimeDeposit) == 48);
static_assert(offsetof(AccountRecord, LastTimeWithdraw) == 57);
static_assert(offsetof(AccountRecord, LastKByteDeposit) == 66);
static_assert(offsetof(AccountRecord, LastKByteWithdraw) == 75);
static_assert(offsetof(AccountRecord, DoorValues) == 84);
static_assert(offsetof(AccountRecord, AllowRob) == 100);
static_assert(offsetof(AccountRecord, DoorByte) == 101);
static_assert(offsetof(AccountRecord, DoorTail) == 102);

inline constexpr const char* kAccountFileName = "DEPOSIT.DAT";

// A new account: zero bytes, the name cut to its room, today's date in the four
// dates (TodayText called once for each), AllowRob 2.
AccountRecord InitNewAccount(std::string_view name);

// The name-matching rules; each user of the file has its own.
// Search key and list key: TrimText(UpperText(typed name)).
std::string SearchKey(std::string_view typed);
bool MatchesSearchKey(const AccountRecord& record, std::string_view key);  // Edit, Delete
bool MatchesListKey(const AccountRecord& record, std::string_view key);    // List
bool IsDuplicateName(const AccountRecord& record, std::string_view key);   // Create
bool HasSameStoredName(const AccountRecord& record, std::string_view name);  // Delete's removal
// Posting: ProperText(Name) equals the key, which is ProperText of the posting's name.
bool MatchesPostingKey(const AccountRecord& record, std::string_view key);
// User file: TrimText(ProperText(Name)) equals TrimText(ProperText(user name)).
std::string UserFileKey(std::string_view name);

// Holds nothing: both balances are 0 as whole 32-bit values.
bool IsEmptyAccount(const AccountRecord& record);

// The line List Accounts shows for an account: the stored name and dots to
// column 40, then " Time: " and "  KBytes: " with each balance in 5 columns
// (a longer number takes the room it needs).
std::string ListLine(const AccountRecord& record);

}  // namespace door
