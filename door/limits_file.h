#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/record_fields.h"
#include "door/writer_lock.h"

namespace door {

// DEPOSIT.SEC: the door's limits, one 61-byte record per security level, in
// the order the sysop arranged them (not sorted; a level may repeat). The
// first record is the base record, level 0. Time is in minutes, KBytes in
// kilobytes. The door reads AutoAccount as yes when it is not 0; we write 0
// or 1.
struct LimitRecord {
  common::Int32LE SecurityLevel;       //  0  [Sec]
  common::Int32LE MaxTimeDeposit;      //  4  [MTD] per day
  common::Int32LE MaxTimeWithdraw;     //  8  [MTW] per day
  common::Int32LE MaxKByteDeposit;     // 12  [MBD] per day
  common::Int32LE MaxKByteWithdraw;    // 16  [MBW] per day
  common::Int32LE MaxTimeBalance;      // 20  [MTB]
  common::Int32LE MaxKByteBalance;     // 24  [MBB]
  common::Int32LE MaxTimeTransfer;     // 28  [MTT] per day
  common::Int32LE MaxKByteTransfer;    // 32  [MBT] per day
  common::Int32LE TimeCost;            // 36  [TC] KB per minute
  common::Int32LE KByteCost;           // 40  [BC] minutes per 50 KB
  common::Int32LE MaxBankRobAttempts;  // 44  per day
  common::Int32LE MaxUserRobAttempts;  // 48  per day
  common::Int32LE BankRobOdds;         // 52  in 10
  common::Int32LE UserRobOdds;         // 56  in 10
  std::uint8_t AutoAccount;            // 60
};

inline constexpr std::size_t kLimitRecordSize = 61;
static_assert(sizeof(LimitRecord) == kLimitRecordSize);
static_assert(std::is_trivially_copyable_v<LimitRecord> && std::is_standard_layout_v<LimitRecord>);
static_assert(offsetof(LimitRecord, SecurityLevel) == 0);
static_assert(offsetof(LimitRecord, MaxTimeDeposit) == 4);
static_assert(offsetof(LimitRecord, MaxTimeWithdraw) == 8);
static_assert(offsetof(LimitRecord, MaxKByteDeposit) == 12);
static_assert(offsetof(LimitRecord, MaxKByteWithdraw) == 16);
static_assert(offsetof(LimitRecord, MaxTimeBalance) == 20);
static_assert(offsetof(LimitRecord, MaxKByteBalance) == 24);
static_assert(offsetof(LimitRecord, MaxTimeTransfer) == 28);
static_assert(offsetof(LimitRecord, MaxKByteTransfer) == 32);
static_assert(offsetof(LimitRecord, TimeCost) == 36);
static_assert(offsetof(LimitRecord, KByteCost) == 40);
static_assert(offsetof(LimitRecord, MaxBankRobAttempts) == 44);
static_assert(offsetof(LimitRecord, MaxUserRobAttempts) == 48);
static_assert(offsetof(LimitRecord, BankRobOdds) == 52);
static_assert(offsetof(LimitRecord, UserRobOdds) == 56);
static_assert(offsetof(LimitRecord, AutoAccount) == 60);

inline constexpr const char* kLimitsFileName = "DEPOSIT.SEC";
// The save goes through this file, renamed over DEPOSIT.SEC.
inline constexpr const char* kLimitsTempName = "tempsec$.dat";
inline constexpr int kLimitTableCapacity = 100;

// The editor's copy of DEPOSIT.SEC. Records 1 to count are in use (index 0
// is record 1); the rest may hold anything.
struct LimitTable {
  std::array<LimitRecord, kLimitTableCapacity> records;
  int count = 0;

  LimitRecord& Record(int number) { return records[static_cast<std::size_t>(number - 1)]; }
  const LimitRecord& Record(int number) const {
    return records[static_cast<std::size_t>(number - 1)];
  }
};

// The two default sets: a new file or empty table, and the record Ins adds.
// They differ only in MaxUserRobAttempts (5 in a new file, 3 by Ins).
LimitRecord NewFileLimits();
LimitRecord InsertedLimits();

// Fills the table from DEPOSIT.SEC, creating the file with one record of
// new-file defaults when it is missing. At most 100 records are loaded; the
// base record's level reads as 0 and an empty file as one default record
// (both in memory only).
void LoadLimits(LimitTable& table);

// Replaces DEPOSIT.SEC with records 1 to count. Records the file holds beyond
// its 100th (which the table cannot hold) follow them unchanged and in their
// order, so a save never drops the door's data; a trailing piece shorter than
// a record is dropped. The file is leased from the read of those records to
// the rename (door/rewrite.h); `notice` shows the wait for a door
// that has it open.
void SaveLimits(const LimitTable& table, const LockWaitNotice& notice = PrintLockWaitMessage);

}  // namespace door
