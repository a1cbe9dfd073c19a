/*
 * Exercises typed record files against real files in a scratch directory, through the missing,
 * closed, truncated, shared and growing cases. A typical test lays down known bytes with
 * WriteFileBytes, acts through a RecordFile, and compares the records read or the bytes on disk
 * with a string kept in memory. Writes may be held back in memory, so the bytes on disk are
 * compared only after a Flush, a Close or the destruction of the file. Paths are relative, so a
 * ScratchDir has to stand before the first file is made.
 */
#include "common/record_file.h"
#include "common/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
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
namespace fs = std::filesystem;
using Account = RawRecord<151>;

// A record file reads and writes its own record type only.
template <class File, class Record>
concept Reads = requires(File file, Record& record) { file.Read(record); };
template <class File, class Record>
concept Writes = requires(File file, const Record& record) { file.Write(record); };
// Checked while compiling: a record of another size or a bare pointer must not be accepted, since
// either would move a number of bytes that does not match the file's records.
static_assert(Reads<common::RecordFile<Account>, Account>);
static_assert(!Reads<common::RecordFile<Account>, RawRecord<4>>);
static_assert(!Reads<common::RecordFile<Account>, char*>);
static_assert(!Writes<common::RecordFile<Account>, const char*>);
static_assert(!Writes<common::RecordFile<RawRecord<4>>, RawRecord<151>>);

TEST(RecordFileTest, ErrorsCarryTheDosNumbersAndTheName) {
  ScratchDir dir;
  try {
    // The scratch directory is still empty, so the name cannot be found under any spelling. The
    // report is pinned whole: number, reason, then the name as the caller gave it.
    common::RecordFile<Account>::Open("DEPOSIT.DAT");
    FAIL() << "opened a missing file";
  } catch (const common::RuntimeError& error) {
    EXPECT_EQ(error.Report(), "Runtime error 2: file not found: DEPOSIT.DAT");
  }
  // The backslash separates directories as in DOS. A missing directory gives a different code from
  // a missing file in a directory that exists.
  EXPECT_EQ(ErrorCodeOf([] { common::RecordFile<Account>::Open("NODIR\\DEPOSIT.DAT"); }),
            common::kPathNotFound);
  // Made in lower case and opened in upper case: without a search that ignores case, the code
  // would be that of a missing file, not that of a refused one.
  fs::create_directory("folder.dat");
  EXPECT_EQ(ErrorCodeOf([] { common::RecordFile<RawRecord<1>>::Open("FOLDER.DAT"); }), common::kAccessDenied);
  EXPECT_EQ(ErrorCodeOf([] { common::RecordFile<RawRecord<1>>::Open("FOLDER.DAT", common::Access::kReadOnly); }),
            common::kAccessDenied);
  EXPECT_EQ(ErrorCodeOf([] { common::TextReader::Open("FOLDER.DAT"); }), common::kAccessDenied);

  WriteFileBytes("data.dat", "abcdef");
  auto file = common::RecordFile<RawRecord<4>>::Open("DATA.DAT", common::Access::kReadOnly);
  EXPECT_EQ(ErrorCodeOf([&] { file.Write(RawRecordOf<4>("wxyz")); }), common::kAccessDenied);
  // Six bytes hold one whole record of four, so 0 and 1 (the end) are valid positions and 2 is the
  // first one refused.
  EXPECT_EQ(ErrorCodeOf([&] { file.Seek(2); }), common::kDiskReadError);
  EXPECT_EQ(ErrorCodeOf([&] { file.Seek(-1); }), common::kDiskReadError);
  // Once closed, the object stays usable for calls, but a read and a second Close both report that
  // the file is not open.
  file.Close();
  RawRecord<4> record;
  EXPECT_EQ(ErrorCodeOf([&] { file.Read(record); }), common::kFileNotOpen);
  EXPECT_EQ(ErrorCodeOf([&] { file.Close(); }), common::kFileNotOpen);

  if (geteuid() != 0) {  // root writes through any mode
    // Open without an access argument wants to write as well, so a file its owner may only read is
    // refused at the open, not at the first write.
    fs::permissions("data.dat", fs::perms::owner_read);
    EXPECT_EQ(ErrorCodeOf([] { common::RecordFile<RawRecord<4>>::Open("DATA.DAT"); }), common::kAccessDenied);
  }
}

TEST(RecordFileTest, EveryTruncatedLengthCountsAndReadsWholeRecordsOnly) {
  ScratchDir dir;
  constexpr std::size_t kSize = 151;
  const std::string whole = PatternBytes(3 * kSize, 1);
  // Lengths run from 0 to 453 bytes. At 301 there is one whole record and a piece of 150 bytes; at
  // 302 there are two records and no piece. Count rounds down, while ByteSize includes the piece.
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    WriteFileBytes("DEPOSIT.DAT", whole.substr(0, length));
    auto file = common::RecordFile<Account>::Open("deposit.dat");
    ASSERT_EQ(file.Count(), static_cast<std::int32_t>(length / kSize));
    EXPECT_EQ(file.ByteSize(), static_cast<std::int64_t>(length));
    Account record;
    for (std::int32_t i = 0; i < file.Count(); ++i) {
      file.Read(record);
      EXPECT_EQ(BytesOf(record), whole.substr(i * kSize, kSize));
    }
    // The position is now behind the last whole record. A trailing piece must fail like a plain
    // end of file, not give a record that is partly filled.
    EXPECT_EQ(ErrorCodeOf([&] { file.Read(record); }), common::kDiskReadError);
    file.Seek(0);
    // At most three records are whole, so four slots leave room for the runs below that ask for
    // one record too many.
    Account records[4];
    file.ReadRun(records, length / kSize);
    for (std::size_t i = 0; i < length / kSize; ++i)
      EXPECT_EQ(BytesOf(records[i]), whole.substr(i * kSize, kSize));
    file.Seek(0);
    EXPECT_EQ(ErrorCodeOf([&] { file.ReadRun(records, length / kSize + 1); }), common::kDiskReadError);
    // From every record on, the position moved past the run.
    for (std::size_t first = 0; first <= length / kSize; ++first) {
      // When first equals the count, left is 0: an empty run at the end must succeed and leave the
      // position there.
      const std::size_t left = length / kSize - first;
      file.Seek(static_cast<std::int32_t>(first));
      file.ReadRun(records, left);
      EXPECT_EQ(file.Position(), static_cast<std::int32_t>(length / kSize));
      for (std::size_t i = 0; i < left; ++i)
        EXPECT_EQ(BytesOf(records[i]), whole.substr((first + i) * kSize, kSize));
      // The run above ended at the end of the file, so the position has to be set back before the
      // longer run is tried.
      file.Seek(static_cast<std::int32_t>(first));
      EXPECT_EQ(ErrorCodeOf([&] { file.ReadRun(records, left + 1); }), common::kDiskReadError);
    }
    file.Close();
  }
}

TEST(RecordFileTest, AnAppendWritesOverTheTrailingPiece) {
  ScratchDir dir;
  // 200 bytes are one record and a piece of 49. The append starts at byte 151, not 200, covers the
  // piece and ends at 302.
  const std::string old = PatternBytes(200, 2);
  WriteFileBytes("DEPOSIT.DAT", old);
  const std::string added = PatternBytes(151, 3);
  auto file = common::RecordFile<Account>::Open("DEPOSIT.DAT");
  ASSERT_EQ(file.Count(), 1);
  file.Seek(file.Count());
  file.Write(RawRecordOf<151>(added));
  EXPECT_EQ(file.Count(), 2);
  EXPECT_EQ(file.ByteSize(), 302);
  file.Close();
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), old.substr(0, 151) + added);
}

TEST(RecordFileTest, CreateMakesOnlyANewFileAndTruncateCuts) {
  ScratchDir dir;
  // A file of that name in any case stands already: it is neither emptied nor
  // written through.
  WriteFileBytes("deposit.dat", PatternBytes(500, 4));
  EXPECT_EQ(ErrorCodeOf([] { common::RecordFile<RawRecord<10>>::Create("DEPOSIT.DAT"); }),
            common::kAccessDenied);
  EXPECT_EQ(ReadFileBytes("deposit.dat"), PatternBytes(500, 4));
  // With the old file out of the way, the same kind of call succeeds, so the refusal above was due
  // to the existing name alone.
  fs::remove("deposit.dat");
  auto file = common::RecordFile<RawRecord<10>>::Create("deposit.dat");
  EXPECT_EQ(file.Count(), 0);
  for (int i = 0; i < 5; ++i) file.Write(RawRecordOf<10>(PatternBytes(10, i)));
  // The argument is in bytes: 25 of the 50 leave two whole records and a piece of 5. The position,
  // which was 5, is pulled back to 2, so the next write covers the piece from byte 20 and the file
  // ends at 30 bytes.
  file.Truncate(25);
  EXPECT_EQ(file.Count(), 2);
  EXPECT_EQ(file.Position(), 2);
  file.Write(RawRecordOf<10>(PatternBytes(10, 9)));
  file.Close();
  EXPECT_EQ(ReadFileBytes("deposit.dat"), PatternBytes(10, 0) + PatternBytes(10, 1) + PatternBytes(10, 9));
}

// Reads, writes and seeks in a random order against a copy in memory: every
// read sees the latest write and the file ends equal to the copy. The small
// record size makes the runs cross the buffer's edges often.
TEST(RecordFileTest, InterleavedReadsWritesAndSeeksStayExact) {
  ScratchDir dir;
  constexpr std::size_t kSize = 7;
  std::string model = PatternBytes(kSize * 20000 + 3, 5);  // with a trailing piece
  WriteFileBytes("DATA.DAT", model);
  // The fixed seed repeats the same order of steps on each run, so the step number printed by a
  // failure can be reached again.
  std::mt19937 random(42);
  auto file = common::RecordFile<RawRecord<kSize>>::Open("DATA.DAT");
  std::int32_t position = 0;
  std::int32_t count = 20000;
  for (int step = 0; step < 60000; ++step) {
    int op = static_cast<int>(random() % 10);
    if (op == 0) {
      // The count itself is a valid target, which lets later writes append. Values 1 to 5 read one
      // record, but at the end of the file they fall through to the single write below.
      position = static_cast<std::int32_t>(random() % (count + 1));
      file.Seek(position);
    } else if (op <= 5 && position < count) {
      RawRecord<kSize> record;
      file.Read(record);
      ASSERT_EQ(BytesOf(record), model.substr(position * kSize, kSize)) << step;
      ++position;
    } else if (op == 9) {
      RawRecord<kSize> records[50];
      // Cut to the records that are left, because a longer run would fail. The result may be 0.
      std::size_t got = std::min<std::size_t>(random() % 51, static_cast<std::size_t>(count - position));
      file.ReadRun(records, got);
      for (std::size_t i = 0; i < got; ++i)
        ASSERT_EQ(BytesOf(records[i]), model.substr((position + i) * kSize, kSize)) << step;
      position += static_cast<std::int32_t>(got);
    } else if (op == 8) {
      // A run of writes, which may reach past the end.
      const std::size_t written = random() % 51;
      const std::string run = PatternBytes(written * kSize, static_cast<unsigned>(step));
      std::vector<RawRecord<kSize>> records(written);
      for (std::size_t i = 0; i < written; ++i) records[i] = RawRecordOf<kSize>(run.substr(i * kSize, kSize));
      file.WriteRun(records.data(), written);
      // The replaced length stops at the model's end, so a run past it makes the model grow. At
      // position 19999 of the first 20000 records, 10 bytes are left; a run of 3 records puts 21
      // in their place, and the 140003 bytes become 140014, which is 20002 records.
      model.replace(position * kSize, std::min(run.size(), model.size() - position * kSize), run);
      position += static_cast<std::int32_t>(written);
      count = std::max(count, position);
    } else {
      std::string record = PatternBytes(kSize, static_cast<unsigned>(step));
      file.Write(RawRecordOf<kSize>(record));
      // At the end only the trailing piece may be left to replace; std::string::replace clamps the
      // length, so the piece gives way to the whole record.
      model.replace(position * kSize, kSize, record);
      if (position == count) ++count;
      ++position;
    }
    // Checked after each step, while writes may still be pending: position and count must include
    // them.
    ASSERT_EQ(file.Position(), position);
    ASSERT_EQ(file.Count(), count);
    if (step % 10000 == 0) {
      // Flush must put pending writes on disk without moving the position, which the following
      // steps go on using. Only whole records are compared here; the trailing piece is covered by
      // the final comparison.
      file.Flush();
      ASSERT_EQ(ReadFileBytes("DATA.DAT").substr(0, count * kSize), model.substr(0, count * kSize));
    }
  }
  file.Close();
  std::string bytes = ReadFileBytes("DATA.DAT");
  EXPECT_EQ(bytes, model);
}

TEST(RecordFileTest, AReadAfterASeekSeesWhatOthersWrote) {
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", PatternBytes(40, 1));
  auto file = common::RecordFile<RawRecord<10>>::Open("DEPOSIT.DAT");
  RawRecord<10> record;
  file.Read(record);  // reads ahead the rest of the file
  {
    auto other = common::RecordFile<RawRecord<10>>::Open("DEPOSIT.DAT");
    other.Seek(2);
    other.Write(RawRecordOf<10>("0123456789"));
    other.Close();
  }
  // Record 2 was already in memory from the read ahead, so reading it after the seek must go back
  // to the file.
  file.Seek(2);
  file.Read(record);
  EXPECT_EQ(BytesOf(record), "0123456789");
  // A file cut shorter by another program fails a run of reads as it fails
  // one read.
  ASSERT_EQ(truncate("DEPOSIT.DAT", 15), 0);
  file.Seek(0);
  RawRecord<10> records[4];
  EXPECT_EQ(ErrorCodeOf([&] { file.ReadRun(records, 4); }), common::kDiskReadError);
}

TEST(RecordFileTest, DestructionWritesWhatIsPending) {
  ScratchDir dir;
  {
    // With char as the record type each byte is a record. There is no Close: the end of the block
    // destroys the file, and that alone must write the six bytes.
    auto file = common::RecordFile<char>::Create("LOG.TXT");
    for (char c : std::string("line\r\n")) file.Write(c);
  }
  EXPECT_EQ(ReadFileBytes("LOG.TXT"), "line\r\n");
}

}  // namespace
