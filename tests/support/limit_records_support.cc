/*
 * Makes limit records whose values can be traced to a seed and a field, and moves them to and from
 * DEPOSIT.SEC as raw bytes. A table is made of one sample per seed, with the first record's level
 * then changed.
 */
#include "support/limit_records_support.h"

#include "support/test_support.h"

namespace limits_testing {

std::string BytesOf(const std::vector<door::LimitRecord>& records) {
  return testing_support::BytesOf<door::LimitRecord>(records);
}

door::LimitRecord SampleLimits(int seed) {
  door::LimitRecord record;
  common::Int32LE* fields[] = {
      &record.SecurityLevel,   &record.MaxTimeDeposit,     &record.MaxTimeWithdraw,
      &record.MaxKByteDeposit, &record.MaxKByteWithdraw,   &record.MaxTimeBalance,
      &record.MaxKByteBalance, &record.MaxTimeTransfer,    &record.MaxKByteTransfer,
      &record.TimeCost,        &record.KByteCost,          &record.MaxBankRobAttempts,
      &record.MaxUserRobAttempts, &record.BankRobOdds,     &record.UserRobOdds,
  };
  int k = 0;
  // Seed 2 gives the fields 200, 201 and so on up to 214, in the order of the array above.
  for (common::Int32LE* field : fields) field->Set(seed * 100 + k++);
  record.AutoAccount = static_cast<std::uint8_t>(seed % 2);
  return record;
}

std::vector<door::LimitRecord> SampleTable(int count) {
  std::vector<door::LimitRecord> records;
  for (int seed = 1; seed <= count; ++seed) records.push_back(SampleLimits(seed));
  // Replaces the 100 that seed 1 gave. A count of 0 leaves no first record to change.
  if (!records.empty()) records[0].SecurityLevel.Set(0);
  return records;
}

void WriteLimitsFile(const std::vector<door::LimitRecord>& records, const std::string& tail) {
  testing_support::WriteFileBytes(door::kLimitsFileName, BytesOf(records) + tail);
}

std::string LimitsFileBytes() { return testing_support::ReadFileBytes(door::kLimitsFileName); }

}  // namespace limits_testing
