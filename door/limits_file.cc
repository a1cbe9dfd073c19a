/*
 * Loads the limits file into a table of fixed size and writes the table back over it. LoadLimits
 * first makes a missing file, then reads it like one that was there. SaveLimits hands its copying
 * step to ReplaceAlone, which may run it more than once, or runs it directly when there is no file
 * to replace.
 */
#include "door/limits_file.h"

#include <algorithm>

#include "common/dos_path.h"
#include "common/record_file.h"
#include "common/replacement_file.h"
#include "door/rewrite.h"

namespace door {

namespace {

LimitRecord DefaultLimits(std::int32_t max_user_rob_attempts) {
  LimitRecord record{};
  record.TimeCost.Set(10);
  record.KByteCost.Set(5);
  record.MaxBankRobAttempts.Set(3);
  record.MaxUserRobAttempts.Set(max_user_rob_attempts);
  record.BankRobOdds.Set(3);
  record.UserRobOdds.Set(3);
  return record;
}

}  // namespace

LimitRecord NewFileLimits() { return DefaultLimits(5); }

LimitRecord InsertedLimits() { return DefaultLimits(3); }

void LoadLimits(LimitTable& table) {
  if (!common::FileExists(kLimitsFileName)) {
    table.Record(1) = NewFileLimits();
    auto file = common::RecordFile<LimitRecord>::Create(kLimitsFileName);
    file.Write(table.Record(1));
    file.Close();
  }

  auto file = common::RecordFile<LimitRecord>::Open(kLimitsFileName);
  file.Seek(0);
  // The cap keeps Record(n) inside the array: of 130 records, 1 to 100 are loaded.
  table.count = std::min(file.Count(), kLimitTableCapacity);
  for (int n = 1; n <= table.count; ++n) file.Read(table.Record(n));
  file.Close();

  if (table.count == 0) {
    table.Record(1) = NewFileLimits();
    table.count = 1;
  }
  table.Record(1).SecurityLevel.Set(0);
}

void SaveLimits(const LimitTable& table, const LockWaitNotice& notice) {
  // The table holds only the first 100 records; the rest are copied from the
  // file as it is now.
  auto copy = [&table](common::RecordFile<LimitRecord>* file, auto& out, const Lease* lease) {
    for (int n = 1; n <= table.count; ++n) out.Write(table.Record(n));
    if (file == nullptr || file->Count() <= kLimitTableCapacity) return true;
    // Seek counts from 0, so this is the 101st record. With 98 records in the table and 130 in the
    // file, the new file gets 98 + 30 = 128.
    file->Seek(kLimitTableCapacity);
    LimitRecord record;
    for (int n = kLimitTableCapacity; n < file->Count(); ++n) {
      // Returning false makes ReplaceAlone drop this attempt and copy again from the reopened
      // file.
      if (lease->BrokenEvery(n)) return false;
      file->Read(record);
      out.Write(record);
    }
    return true;
  };
  if (!common::FileExists(kLimitsFileName)) {
    auto out = common::ReplacementFile<LimitRecord>::Create(kLimitsTempName, kLimitsFileName);
    // The result needs no check: without a file the step returns true before it touches the lease.
    copy(nullptr, out, nullptr);
    out.Commit();
    return;
  }
  CloseWait wait(kLimitsFileName, notice);
  ReplaceAlone<LimitRecord>(
      kLimitsFileName, kLimitsTempName, wait,
      [&copy](auto& file, auto& out, const Lease& lease) { return copy(&file, out, &lease); },
      common::Access::kReadOnly);
}

}  // namespace door
