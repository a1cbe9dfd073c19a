/*
 * Checks how the limits table is read from its file and written back, comparing whole files byte
 * for byte. Tests plant a file in a scratch directory, load it into the fixture's table, sometimes
 * edit the table, save, and compare the file with expected records. Loading takes at most 100
 * records into memory, and saving writes the table's records followed by whatever the file holds
 * from record 101 on. Table records are numbered from 1, while the vectors of expected records
 * count from 0.
 */
#include "door/limits_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/limit_records_support.h"
#include "support/test_support.h"

namespace door {
namespace {

using limits_testing::BytesOf;
using limits_testing::LimitsFileBytes;
using limits_testing::SampleLimits;
using limits_testing::SampleTable;
using limits_testing::WriteLimitsFile;

// Lowest byte first, so 10 becomes 0A 00 00 00; the cast to unsigned keeps the shift well defined
// for negative values.
std::string Int32Bytes(std::int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
  return s;
}

// Copies only the first count slots, so leftovers behind them never enter a comparison.
std::vector<LimitRecord> TableRecords(const LimitTable& table) {
  return {table.records.begin(), table.records.begin() + table.count};
}

class LimitsFileTest : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir_;
  LimitTable table_{};
};

TEST(LimitDefaultsTest, NewFileAndInsertedDefaultsAreByteExact) {
  const std::string new_file = std::string(36, '\0') + Int32Bytes(10) + Int32Bytes(5) +
                               Int32Bytes(3) + Int32Bytes(5) + Int32Bytes(3) + Int32Bytes(3) +
                               std::string(1, '\0');
  EXPECT_EQ(limits_testing::BytesOf(NewFileLimits()), new_file);
  std::string inserted = new_file;
  // Offset 48 is the fourth number behind the 36 zero bytes (36 + 3 * 4): an inserted record has 3
  // there where a new file has 5, and is otherwise the same.
  inserted.replace(48, 4, Int32Bytes(3));
  EXPECT_EQ(limits_testing::BytesOf(InsertedLimits()), inserted);
}

TEST_F(LimitsFileTest, MissingFileIsCreatedWithOneDefaultRecord) {
  LoadLimits(table_);
  EXPECT_EQ(table_.count, 1);
  EXPECT_EQ(limits_testing::BytesOf(table_.Record(1)), limits_testing::BytesOf(NewFileLimits()));
  EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf(NewFileLimits()));
}

TEST_F(LimitsFileTest, EmptyFileShowsOneDefaultRecordAndStaysEmptyUntilSaved) {
  limits_testing::WriteLimitsFile({});
  LoadLimits(table_);
  EXPECT_EQ(table_.count, 1);
  EXPECT_EQ(limits_testing::BytesOf(table_.Record(1)), limits_testing::BytesOf(NewFileLimits()));
  // Unlike a missing file, an empty one is not written by the load; the default record exists in
  // memory until the save.
  EXPECT_EQ(limits_testing::LimitsFileBytes(), "");
  SaveLimits(table_);
  EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf(NewFileLimits()));
}

TEST_F(LimitsFileTest, TrailingPieceIsNotARecordAndASaveDropsIt) {
  auto records = limits_testing::SampleTable(2);
  limits_testing::WriteLimitsFile(records, std::string(8, 'x'));  // 130 bytes
  LoadLimits(table_);
  EXPECT_EQ(table_.count, 2);
  SaveLimits(table_);
  EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf(records));
}

TEST_F(LimitsFileTest, BaseRecordLevelReadsAsZeroAndIsSavedSo) {
  auto records = limits_testing::SampleTable(3);
  records[0].SecurityLevel.Set(5);
  limits_testing::WriteLimitsFile(records);
  LoadLimits(table_);
  EXPECT_EQ(table_.Record(1).SecurityLevel.Get(), 0);
  EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf(records)) << "the load changes memory only";
  SaveLimits(table_);
  records[0].SecurityLevel.Set(0);
  EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf(records));
}

TEST_F(LimitsFileTest, UnsortedLevelsKeepTheirOrderThroughLoadAndSave) {
  auto records = limits_testing::SampleTable(4);
  // The levels 200, 20, 200 are both out of order and repeated, so sorting or merging equal levels
  // would show.
  records[1].SecurityLevel.Set(200);
  records[2].SecurityLevel.Set(20);
  records[3].SecurityLevel.Set(200);
  limits_testing::WriteLimitsFile(records);
  LoadLimits(table_);
  EXPECT_EQ(limits_testing::BytesOf(TableRecords(table_)), limits_testing::BytesOf(records));
  SaveLimits(table_);
  EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf(records));
  EXPECT_FALSE(std::filesystem::exists(kLimitsTempName));
}

TEST_F(LimitsFileTest, RecordsBeyondTheHundredthSurviveASave) {
  auto records = limits_testing::SampleTable(150);
  limits_testing::WriteLimitsFile(records);
  LoadLimits(table_);
  ASSERT_EQ(table_.count, 100);
  EXPECT_EQ(limits_testing::BytesOf(TableRecords(table_)), limits_testing::BytesOf({records.begin(), records.begin() + 100}));

  // The sysop deletes record 3 and edits record 100: the table's 99 records
  // are written, then the file's records 101 to 150 as they were.
  for (int n = 3; n < 100; ++n) table_.Record(n) = table_.Record(n + 1);
  // Slots 3 to 99 now hold the old records 4 to 100; the lower count drops the stale copy in slot
  // 100.
  table_.count = 99;
  table_.Record(99).TimeCost.Set(77);
  SaveLimits(table_);

  auto expected = records;
  expected.erase(expected.begin() + 2);
  // With record 3 erased, index 98 is the old record 100, which the table holds as 99. The kept
  // tail still starts at the file's record 101, not behind the table's count, or the old record
  // 100 would appear twice.
  expected[98].TimeCost.Set(77);
  EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf(expected));
}

TEST_F(LimitsFileTest, SaveKeepsTheRecordsBeyondTheHundredthAsTheFileHoldsThemNow) {
  limits_testing::WriteLimitsFile(limits_testing::SampleTable(100));
  LoadLimits(table_);
  // Another program appends while the editor is open.
  auto grown = limits_testing::SampleTable(101);
  // Record 101 did not exist at the load, so the save can only get it by reading the file again.
  limits_testing::WriteLimitsFile(grown);
  table_.Record(2).KByteCost.Set(9);
  SaveLimits(table_);
  grown[1].KByteCost.Set(9);
  EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf(grown));
}

TEST_F(LimitsFileTest, AFileNamedInLowerCaseIsTheOneLoadedAndReplaced) {
  const auto records = limits_testing::SampleTable(3);
  testing_support::WriteFileBytes("deposit.sec", limits_testing::BytesOf(records));
  LoadLimits(table_);
  EXPECT_EQ(table_.count, 3);
  table_.Record(3).UserRobOdds.Set(1);
  SaveLimits(table_);
  auto expected = records;
  expected[2].UserRobOdds.Set(1);
  EXPECT_EQ(testing_support::ReadFileBytes("deposit.sec"), limits_testing::BytesOf(expected));
  // The save must replace the file under the name it found, not leave a second one beside it.
  EXPECT_FALSE(std::filesystem::exists(kLimitsFileName));
}

}  // namespace
}  // namespace door
