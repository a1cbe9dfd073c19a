#include "common/record_file.h"

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/test_support.h"

namespace {

using testing_support::BytesOf;
using testing_support::ErrorCodeOf;
using testing_support::PatternBytes;
using testing_support::RawRecord;
using testing_support::RawRecordOf;
using testing_support::ReadFileBytes;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;
using Record = RawRecord<10>;

// Records written through a mapping of the file: those given and nothing
// else (a record across a page's edge, the trailing piece), and the next read
// sees them, not what was read ahead.
TEST(RecordFileTest, WriteMappedWritesOnlyTheRecordsGiven) {
  ScratchDir dir;
  constexpr std::size_t kSize = 151;
  std::string model = PatternBytes(kSize * 100 + 5, 2);
  WriteFileBytes("DEPOSIT.DAT", model);
  auto file = common::RecordFile<RawRecord<kSize>>::Open("DEPOSIT.DAT");
  RawRecord<kSize> record;
  file.Read(record);
  const std::vector<std::int32_t> numbers = {1, 2, 27, 99};  // 27 spans bytes 4077 to 4227
  std::vector<RawRecord<kSize>> records;
  for (std::int32_t number : numbers) {
    records.push_back(RawRecordOf<kSize>(PatternBytes(kSize, static_cast<unsigned>(number) + 50)));
    model.replace(number * kSize, kSize, BytesOf(records.back()));
  }
  ASSERT_TRUE(file.WriteMapped(numbers.size(), [&](std::size_t i) {
    return common::PlacedRecord<RawRecord<kSize>>{numbers[i], &records[i]};
  }));
  file.Read(record);
  EXPECT_EQ(record, records[0]);
  file.Close();
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), model);
}

// A file with holes is left to the ordinary writes: a write into memory
// would have to allocate the hole's blocks, where a full disk is a signal.
TEST(RecordFileTest, WriteMappedLeavesAFileWithHoles) {
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", PatternBytes(10, 1));
  ASSERT_EQ(truncate("DEPOSIT.DAT", 1 << 20), 0);
  const std::string before = ReadFileBytes("DEPOSIT.DAT");
  auto file = common::RecordFile<Record>::Open("DEPOSIT.DAT");
  const Record record = RawRecordOf<10>(PatternBytes(10, 7));
  EXPECT_FALSE(file.WriteMapped(1, [&](std::size_t) { return common::PlacedRecord<Record>{0, &record}; }));
  file.Close();
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), before);
}

// A page that cannot be had (here the file is cut by another program while
// it is mapped) is error 101, not the death of the program; so is a record
// outside the file.
TEST(RecordFileTest, WriteMappedReportsWhatItCannotWrite) {
  ScratchDir dir;
  const Record record = RawRecordOf<10>(PatternBytes(10, 7));
  WriteFileBytes("DEPOSIT.DAT", PatternBytes(100000, 1));
  auto file = common::RecordFile<Record>::Open("DEPOSIT.DAT");
  EXPECT_EQ(ErrorCodeOf([&] {
              file.WriteMapped(2, [&](std::size_t i) {
                if (i == 1) {
                  EXPECT_EQ(truncate("DEPOSIT.DAT", 0), 0);
                }
                return common::PlacedRecord<Record>{i == 0 ? 0 : 9999, &record};
              });
            }),
            101);
  file.Close();
  WriteFileBytes("DEPOSIT.DAT", PatternBytes(100, 1));
  file = common::RecordFile<Record>::Open("DEPOSIT.DAT");
  EXPECT_EQ(ErrorCodeOf([&] {
              file.WriteMapped(1, [&](std::size_t) { return common::PlacedRecord<Record>{10, &record}; });
            }),
            101);
  file.Close();
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), PatternBytes(100, 1));
}

}  // namespace
