/*
 * Turns account records into DEPOSIT.DAT bytes and back for the account screens' tests. Records
 * are built over a byte pattern, written one after the other, and read back by copying the file
 * straight into record objects, so a test can compare whole records as well as single fields. The
 * fixture's constructor fixes today's date and its destructor releases it.
 */
#include "support/accounts_support.h"

#include <cstring>

#include "common/date.h"
#include "common/text.h"

namespace accounts_testing {

std::string BytesOf(const std::vector<door::AccountRecord>& records) {
  return testing_support::BytesOf<door::AccountRecord>(records);
}

door::AccountRecord DoorAccount(std::string_view name, std::int32_t time, std::int32_t kbytes,
                                unsigned seed) {
  door::AccountRecord record;
  auto* bytes = reinterpret_cast<unsigned char*>(&record);
  // Byte i becomes (i * 7 + 3 + seed * 31) mod 256: seed 0 starts 3, 10, 17 and seed 1 starts 34,
  // 41, 48.
  for (std::size_t i = 0; i < sizeof record; ++i)
    bytes[i] = static_cast<unsigned char>(i * 7 + 3 + seed * 31);
  // The fields are set after the fill, otherwise the pattern would overwrite them.
  record.Name.Set(name);
  record.TimeBalance.Set(time);
  record.KByteBalance.Set(kbytes);
  record.LastTimeDeposit.Set("01-02-93");
  record.LastTimeWithdraw.Set("1-3-93");
  record.LastKByteDeposit.Set("01-04-93");
  record.LastKByteWithdraw.Set("01-05-93");
  record.AllowRob = 1;
  return record;
}

void WriteAccounts(const std::vector<door::AccountRecord>& records, const std::string& file_name) {
  testing_support::WriteFileBytes(file_name, BytesOf(records));
}

std::vector<door::AccountRecord> ReadAccounts(const std::string& file_name) {
  std::string bytes = testing_support::ReadFileBytes(file_name);
  // The division rounds down, so bytes of an incomplete last record are left out.
  std::vector<door::AccountRecord> records(bytes.size() / sizeof(door::AccountRecord));
  std::memcpy(records.data(), bytes.data(), records.size() * sizeof(door::AccountRecord));
  return records;
}

std::vector<std::string> Names(const std::vector<door::AccountRecord>& records) {
  std::vector<std::string> names;
  for (const auto& record : records) names.push_back(record.Name.Get());
  return names;
}

ScreenTest::ScreenTest() { common::SetTodayForTesting(common::CalendarDate{1994, 3, 5}); }

// An empty optional takes back the date that the constructor fixed.
ScreenTest::~ScreenTest() { common::SetTodayForTesting(std::nullopt); }

std::string ScreenTest::Row(const console::Screen& screen, int row) {
  return common::TrimRight(screen.RowText(row));
}

std::vector<door::AccountRecord> WriteSampleBoard() {
  std::vector<door::AccountRecord> accounts = {DoorAccount("John Smith", 120, 5000),
                                                 DoorAccount("Mary Smithers", 45, 10),
                                                 DoorAccount("Sysop", 600, 0)};
  WriteAccounts(accounts);
  return accounts;
}

}  // namespace accounts_testing
