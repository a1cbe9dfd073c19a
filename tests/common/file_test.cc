/*
 * Checks the whole file layer in one place: DOS names, fixed-size records, replacement of a file
 * as a whole, and text lines. RecordFile takes its record size when it opens and keeps a buffer,
 * so many tests compare what it reports with the bytes on disk after a flush, a close or its
 * destruction. ReplacementFile writes to a temporary file that takes the target's place at Commit.
 * Failures arrive as RuntimeError, which ErrorCodeOf reduces to its number. Each test works in its
 * own scratch directory.
 */
#include "common/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;

// The code of the RuntimeError that `action` raises, 0 when none.
int ErrorCodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const common::RuntimeError& error) {
    return error.Code();
  }
  return 0;
}

// Makes bytes that can be computed again from size and seed, so tests need no stored copy. Byte i
// is (i * 31 + seed * 7 + 3) modulo 256: seed 1 starts 10, 41, 72. The sequence repeats after 256
// bytes, and seeds 256 apart give the same bytes.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed * 7 + 3) & 0xFF);
  return bytes;
}

// ------------------------------------------------------------ names

TEST(HostPathTest, BareNamesIgnoreCaseAndAnExactMatchWins) {
  ScratchDir dir;
  WriteFileBytes("deposit.dat", "x");
  EXPECT_EQ(common::HostPath("DEPOSIT.DAT"), "deposit.dat");
  EXPECT_EQ(common::HostPath("Deposit.Dat"), "deposit.dat");
  // From here two files differ only in case, so the test needs a host file system that tells them
  // apart.
  WriteFileBytes("DEPOSIT.DAT", "y");
  EXPECT_EQ(common::HostPath("DEPOSIT.DAT"), "DEPOSIT.DAT");
  EXPECT_EQ(common::HostPath("deposit.dat"), "deposit.dat");
  // With no exact match the choice among folded ones does not depend on the
  // order of the directory.
  EXPECT_EQ(common::HostPath("Deposit.dat"), "DEPOSIT.DAT");
  // A missing file keeps the spelling given, so it is created under it.
  EXPECT_EQ(common::HostPath("TheBank.Ext"), "TheBank.Ext");
}

// Each component is looked up in the directory resolved so far and takes the spelling found there.
// A trailing separator is kept, a doubled one becomes one, and "." and ".." pass through
// unchanged.
TEST(HostPathTest, PathsTakeBothSeparatorsAndFoldEveryComponent) {
  ScratchDir dir;
  fs::create_directories("Ra/MsgBase");
  WriteFileBytes("Ra/MsgBase/users.bbs", "");
  EXPECT_EQ(common::HostPath("RA\\MSGBASE\\USERS.BBS"), "Ra/MsgBase/users.bbs");
  EXPECT_EQ(common::HostPath("ra/msgbase\\Users.Bbs"), "Ra/MsgBase/users.bbs");
  EXPECT_EQ(common::HostPath("RA\\MSGBASE\\"), "Ra/MsgBase/");
  EXPECT_EQ(common::HostPath("ra\\\\msgbase"), "Ra/MsgBase");
  EXPECT_EQ(common::HostPath(".\\RA\\..\\RA\\MSGBASE"), "./Ra/../Ra/MsgBase");
  // Past a missing component nothing is looked up.
  EXPECT_EQ(common::HostPath("RA\\NEW\\MSGBASE"), "Ra/NEW/MSGBASE");
  std::string absolute = (dir.path() / "Ra").string();
  EXPECT_EQ(common::HostPath(absolute + "\\MSGBASE"), absolute + "/MsgBase");
}

TEST(HostPathTest, DriveLettersMapThroughTheEnvironment) {
  ScratchDir dir;
  fs::create_directories("drive-c/RA/MsgBase");
  // The mapped directory goes in front of the path as it is; only the part after the drive letter
  // is folded.
  std::string base = (dir.path() / "drive-c").string();
  ASSERT_EQ(setenv("TILLKEEP_DRIVE_C", base.c_str(), 1), 0);
  EXPECT_EQ(common::HostPath("C:\\RA\\MSGBASE\\"), base + "/RA/MsgBase/");
  EXPECT_EQ(common::HostPath("c:\\ra\\msgbase"), base + "/RA/MsgBase");
  EXPECT_EQ(common::HostPath("C:RA"), base + "/RA");
  unsetenv("TILLKEEP_DRIVE_C");
  // With no mapping the drive is dropped and the path taken from the root.
  unsetenv("TILLKEEP_DRIVE_Q");
  // Expects the host's own /tmp, found from TMP by the same case folding.
  EXPECT_EQ(common::HostPath("Q:\\TMP\\"), "/tmp/");
  EXPECT_EQ(common::HostPath("Q:\\"), "/");
}

TEST(FileExistsTest, FindFirstSemantics) {
  ScratchDir dir;
  WriteFileBytes("deposit.dat", "");
  WriteFileBytes("NOEXT", "");
  WriteFileBytes(".hidden", "");
  fs::create_directories("Sub/Folder.Dat");
  WriteFileBytes("Sub/Log.Txt", "");
  fs::create_symlink("deposit.dat", "link.dat");
  fs::create_symlink("nowhere", "dangling.dat");
  ASSERT_EQ(mkfifo("pipe.dat", 0600), 0);
  std::string long_name(128, 'a');
  WriteFileBytes(long_name, "");

  // The table covers wildcards, folded directories and what counts as a file. "NOEXT.*" finds a
  // name without a dot, "LINK.DAT" is followed to its regular file, and a bare directory name, a
  // trailing separator or an empty name finds nothing.
  struct Case {
    std::string wanted;
    bool exists;
  } cases[] = {
      {"DEPOSIT.DAT", true},      {"deposit.dat", true},     {"DEPOSIT.DA", false},
      {"*.DAT", true},            {"D?POSIT.*", true},       {"*.XYZ", false},
      {"NOEXT.*", true},          {"N*", true},              {"Sub\\Log.txt", true},
      {"SUB/*.TXT", true},        {"sub", false},            {"SUB\\FOLDER.DAT", false},
      {"sub\\*.dat", false},      {"LINK.DAT", true},        {"DANGLING.DAT", false},
      {"PIPE.DAT", false},        {"MISSING\\*.*", false},   {"", false},
      {"Sub\\", false},           {"*hidden", false},        {".HIDDEN", true},
      {long_name + "zz", true},   {long_name.substr(1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(common::FileExists(c.wanted), c.exists) << c.wanted;
  // The same search over the whole name, for host paths.
  EXPECT_FALSE(common::FileExistsWhole(long_name + "zz"));
  EXPECT_TRUE(common::FileExistsWhole(long_name));
  EXPECT_TRUE(common::FileExistsWhole("SUB/*.TXT"));
  EXPECT_FALSE(common::FileExistsWhole("sub"));
}

TEST(FileLayerTest, EraseAndRename) {
  ScratchDir dir;
  WriteFileBytes("tempdel$.dat", "new");
  WriteFileBytes("other.dat", "old");
  // The target exists under another case, which is enough for RenameFile to refuse. The erase
  // below is what clears the way for a name.
  EXPECT_EQ(ErrorCodeOf([] { common::RenameFile("TEMPDEL$.DAT", "OTHER.DAT"); }),
            common::kAccessDenied);
  EXPECT_EQ(ReadFileBytes("other.dat"), "old");
  common::EraseFile("OTHER.DAT");
  EXPECT_FALSE(fs::exists("other.dat"));
  common::RenameFile("TEMPDEL$.DAT", "DEPOSIT.DAT");
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), "new");
  EXPECT_EQ(ErrorCodeOf([] { common::EraseFile("OTHER.DAT"); }), common::kFileNotFound);
  EXPECT_EQ(ErrorCodeOf([] { common::EraseFile("NODIR\\OTHER.DAT"); }), common::kPathNotFound);
  EXPECT_EQ(ErrorCodeOf([] { common::RenameFile("GONE.DAT", "X.DAT"); }), common::kFileNotFound);
}

// ------------------------------------------------------------ records

TEST(RecordFileTest, ErrorsCarryTheDosNumbersAndTheName) {
  ScratchDir dir;
  try {
    common::RecordFile::Open("DEPOSIT.DAT", 151);
    FAIL() << "opened a missing file";
  } catch (const common::RuntimeError& error) {
    EXPECT_EQ(error.Report(), "Runtime error 2: file not found: DEPOSIT.DAT");
  }
  EXPECT_EQ(ErrorCodeOf([] { common::RecordFile::Open("NODIR\\DEPOSIT.DAT", 151); }),
            common::kPathNotFound);
  fs::create_directory("folder.dat");
  EXPECT_EQ(ErrorCodeOf([] { common::RecordFile::Open("FOLDER.DAT", 1); }), common::kAccessDenied);
  EXPECT_EQ(ErrorCodeOf([] { common::RecordFile::Open("FOLDER.DAT", 1, common::Access::kReadOnly); }),
            common::kAccessDenied);
  EXPECT_EQ(ErrorCodeOf([] { common::TextReader::Open("FOLDER.DAT"); }), common::kAccessDenied);

  WriteFileBytes("data.dat", "abcdef");
  // Six bytes at record size 4 make one whole record. Position 1, the end, would be valid, so 2 is
  // the first position past it that Seek refuses.
  auto file = common::RecordFile::Open("DATA.DAT", 4, common::Access::kReadOnly);
  EXPECT_EQ(ErrorCodeOf([&] { file.Write("wxyz"); }), common::kAccessDenied);
  EXPECT_EQ(ErrorCodeOf([&] { file.Seek(2); }), common::kDiskReadError);
  EXPECT_EQ(ErrorCodeOf([&] { file.Seek(-1); }), common::kDiskReadError);
  file.Close();
  char record[4];
  // After Close the object remains but owns no open file: reading and even a second Close raise an
  // error instead of passing silently.
  EXPECT_EQ(ErrorCodeOf([&] { file.Read(record); }), common::kFileNotOpen);
  EXPECT_EQ(ErrorCodeOf([&] { file.Close(); }), common::kFileNotOpen);

  if (geteuid() != 0) {  // root writes through any mode
    fs::permissions("data.dat", fs::perms::owner_read);
    EXPECT_EQ(ErrorCodeOf([] { common::RecordFile::Open("DATA.DAT", 4); }), common::kAccessDenied);
  }
}

TEST(RecordFileTest, EveryTruncatedLengthCountsAndReadsWholeRecordsOnly) {
  ScratchDir dir;
  constexpr std::size_t kSize = 151;
  const std::string whole = Pattern(3 * kSize, 1);
  // Runs through each length from 0 to 453 bytes. At 301, for instance, Count is 1 and ByteSize is
  // still 301, since the 150 bytes after the first record are no record.
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    WriteFileBytes("DEPOSIT.DAT", whole.substr(0, length));
    auto file = common::RecordFile::Open("deposit.dat", kSize);
    ASSERT_EQ(file.Count(), static_cast<std::int32_t>(length / kSize));
    EXPECT_EQ(file.ByteSize(), static_cast<std::int64_t>(length));
    char record[kSize];
    for (std::int32_t i = 0; i < file.Count(); ++i) {
      file.Read(record);
      EXPECT_EQ(std::string(record, kSize), whole.substr(i * kSize, kSize));
    }
    // The position now stands at Count, so this read meets either the end or a trailing piece.
    // Both must fail, and no part of a record may pass for a whole one.
    EXPECT_EQ(ErrorCodeOf([&] { file.Read(record); }), common::kDiskReadError);
    file.Close();
  }
}

TEST(RecordFileTest, AnAppendWritesOverTheTrailingPiece) {
  ScratchDir dir;
  const std::string old = Pattern(200, 2);
  WriteFileBytes("DEPOSIT.DAT", old);
  const std::string added = Pattern(151, 3);
  auto file = common::RecordFile::Open("DEPOSIT.DAT", 151);
  ASSERT_EQ(file.Count(), 1);
  // 200 bytes are one record and a piece of 49. Position 1 is byte 151, so the new record covers
  // the piece and the file ends at 302, keeping later records aligned.
  file.Seek(file.Count());
  file.Write(added.data());
  EXPECT_EQ(file.Count(), 2);
  EXPECT_EQ(file.ByteSize(), 302);
  file.Close();
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), old.substr(0, 151) + added);
}

TEST(RecordFileTest, CreateEmptiesAndTruncateCuts) {
  ScratchDir dir;
  WriteFileBytes("deposit.dat", Pattern(500, 4));
  auto file = common::RecordFile::Create("DEPOSIT.DAT", 10);
  EXPECT_FALSE(fs::exists("DEPOSIT.DAT"));  // the existing file, under its own name
  EXPECT_EQ(file.Count(), 0);
  for (int i = 0; i < 5; ++i) file.Write(Pattern(10, i).data());
  // Truncate counts bytes, not records: 25 leaves two whole records and a piece of 5. The
  // position, 5 after the writes, is pulled back to 2, so the next write starts at byte 20 and
  // covers the piece.
  file.Truncate(25);
  EXPECT_EQ(file.Count(), 2);
  EXPECT_EQ(file.Position(), 2);
  file.Write(Pattern(10, 9).data());
  file.Close();
  EXPECT_EQ(ReadFileBytes("deposit.dat"), Pattern(10, 0) + Pattern(10, 1) + Pattern(10, 9));
}

// Reads, writes and seeks in a random order against a copy in memory: every
// read sees the latest write and the file ends equal to the copy. The small
// record size makes the runs cross the buffer's edges often.
TEST(RecordFileTest, InterleavedReadsWritesAndSeeksStayExact) {
  ScratchDir dir;
  constexpr std::size_t kSize = 7;
  std::string model = Pattern(kSize * 20000 + 3, 5);  // with a trailing piece
  WriteFileBytes("DATA.DAT", model);
  // A fixed seed gives the same steps on each run, so the step number printed on a failure can be
  // reached again.
  std::mt19937 random(42);
  auto file = common::RecordFile::Open("DATA.DAT", kSize);
  std::int32_t position = 0;
  std::int32_t count = 20000;
  for (int step = 0; step < 60000; ++step) {
    int op = static_cast<int>(random() % 10);
    if (op == 0) {
      // The range includes count itself, as seeking to the end is valid and is how an append
      // starts.
      position = static_cast<std::int32_t>(random() % (count + 1));
      file.Seek(position);
    } else if (op <= 5 && position < count) {
      char record[kSize];
      file.Read(record);
      ASSERT_EQ(std::string(record, kSize), model.substr(position * kSize, kSize)) << step;
      ++position;
    } else {
      // Writes come from operations 6 to 9, and from 1 to 5 when the position is at the end and
      // there is nothing to read.
      std::string record = Pattern(kSize, static_cast<unsigned>(step));
      file.Write(record.data());
      // At the end of the records replace takes what is there, the 3 trailing bytes or nothing,
      // and puts in 7. The copy thus grows as the file does: the first append takes it from 140003
      // to 140007 bytes.
      model.replace(position * kSize, kSize, record);
      if (position == count) ++count;
      ++position;
    }
    ASSERT_EQ(file.Position(), position);
    ASSERT_EQ(file.Count(), count);
    if (step % 10000 == 0) {
      // Written records may still be in the buffer, so the file on disk can be compared only after
      // a flush. The trailing piece is left out here and checked after Close.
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
  WriteFileBytes("DEPOSIT.DAT", Pattern(40, 1));
  auto file = common::RecordFile::Open("DEPOSIT.DAT", 10);
  char record[10];
  file.Read(record);  // reads ahead the rest of the file
  {
    auto other = common::RecordFile::Open("DEPOSIT.DAT", 10);
    other.Seek(2);
    other.Write("0123456789");
    other.Close();
  }
  // Seek must drop the records read ahead, or the read below would return the old bytes 20 to 29.
  // The other file is closed first, so its record has left its own buffer by then.
  file.Seek(2);
  file.Read(record);
  EXPECT_EQ(std::string(record, 10), "0123456789");
}

TEST(RecordFileTest, DestructionWritesWhatIsPending) {
  ScratchDir dir;
  {
    auto file = common::RecordFile::Create("LOG.TXT", 1);
    // Each write is one byte, which stays in the buffer; with no Close or Flush here, the
    // destructor has to write all six.
    for (char c : std::string("line\r\n")) file.Write(c);
  }
  EXPECT_EQ(ReadFileBytes("LOG.TXT"), "line\r\n");
}

// Records written through a mapping of the file: those given and nothing
// else (a record across a page's edge, the trailing piece), and the next read
// sees them, not what was read ahead.
TEST(RecordFileTest, WriteMappedWritesOnlyTheRecordsGiven) {
  ScratchDir dir;
  constexpr std::size_t kSize = 151;
  std::string model = Pattern(kSize * 100 + 5, 2);
  WriteFileBytes("DEPOSIT.DAT", model);
  auto file = common::RecordFile::Open("DEPOSIT.DAT", kSize);
  char record[kSize];
  // Reads record 0, which fills the buffer and leaves the position at 1. Record 1 is among those
  // written below, so the next read would show stale bytes if the buffer were kept.
  file.Read(record);
  const std::vector<std::int32_t> numbers = {1, 2, 27, 99};  // 27 spans bytes 4077 to 4227
  std::vector<std::string> records;
  for (std::int32_t number : numbers) {
    records.push_back(Pattern(kSize, static_cast<unsigned>(number) + 50));
    model.replace(number * kSize, kSize, records.back());
  }
  // The callback is asked for each index in turn and answers with a record number and a pointer to
  // its bytes. The vector is complete by now, so the pointers stay valid. The position does not
  // move: the read after this returns record 1.
  ASSERT_TRUE(file.WriteMapped(numbers.size(), [&](std::size_t i) {
    return common::PlacedRecord{numbers[i], records[i].data()};
  }));
  file.Read(record);
  EXPECT_EQ(std::string(record, kSize), records[0]);
  file.Close();
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), model);
}

// A file with holes is left to the ordinary writes: a write into memory
// would have to allocate the hole's blocks, where a full disk is a signal.
TEST(RecordFileTest, WriteMappedLeavesAFileWithHoles) {
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", Pattern(10, 1));
  // Grows the file from 10 bytes to 1048576 without writing any, which leaves a hole after the
  // first bytes.
  ASSERT_EQ(truncate("DEPOSIT.DAT", 1 << 20), 0);
  const std::string before = ReadFileBytes("DEPOSIT.DAT");
  auto file = common::RecordFile::Open("DEPOSIT.DAT", 10);
  const std::string record = Pattern(10, 7);
  // Record 0 lies in the written part, yet the call is refused: the answer depends on the whole
  // file, not on the record. False means nothing was written and the caller must use Seek and
  // Write.
  EXPECT_FALSE(file.WriteMapped(1, [&](std::size_t) { return common::PlacedRecord{0, record.data()}; }));
  file.Close();
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), before);
}

// A page that cannot be had (here the file is cut by another program while
// it is mapped) is error 101, not the death of the program; so is a record
// outside the file.
TEST(RecordFileTest, WriteMappedReportsWhatItCannotWrite) {
  ScratchDir dir;
  const std::string record = Pattern(10, 7);
  WriteFileBytes("DEPOSIT.DAT", Pattern(100000, 1));
  auto file = common::RecordFile::Open("DEPOSIT.DAT", 10);
  EXPECT_EQ(ErrorCodeOf([&] {
              file.WriteMapped(2, [&](std::size_t i) {
                // Record 9999 starts at byte 99990 and was inside the file when the call began.
                // Cutting the file here, before the record is handed over, makes its page vanish
                // under the mapping.
                if (i == 1) {
                  EXPECT_EQ(truncate("DEPOSIT.DAT", 0), 0);
                }
                return common::PlacedRecord{i == 0 ? 0 : 9999, record.data()};
              });
            }),
            101);
  file.Close();
  WriteFileBytes("DEPOSIT.DAT", Pattern(100, 1));
  file = common::RecordFile::Open("DEPOSIT.DAT", 10);
  // 100 bytes hold records 0 to 9, so 10 is the first one outside. WriteMapped does not append,
  // unlike Write at the end, and the file must come out unchanged.
  EXPECT_EQ(ErrorCodeOf([&] {
              file.WriteMapped(1, [&](std::size_t) { return common::PlacedRecord{10, record.data()}; });
            }),
            101);
  file.Close();
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), Pattern(100, 1));
}

// ------------------------------------------------------------ rewrite

TEST(ReplacementFileTest, CommitReplacesAndTheTargetIsNeverMissing) {
  ScratchDir dir;
  WriteFileBytes("deposit.dat", "old!");
  // A mode unlike the usual default, so the check at the end can tell that it was carried over to
  // the new file.
  ASSERT_EQ(chmod("deposit.dat", 0640), 0);
  WriteFileBytes("TEMPDEL$.DAT", "stale");
  {
    auto replacement = common::ReplacementFile::Create("tempdel$.dat", "DEPOSIT.DAT", 4);
    EXPECT_FALSE(fs::exists("TEMPDEL$.DAT"));  // the stale file is gone
    EXPECT_EQ(ReadFileBytes("deposit.dat"), "old!");
    replacement.Write("new1");
    replacement.Write("new2");
    // Records go to the temporary file, so readers of the target see the old content in full until
    // Commit.
    EXPECT_EQ(ReadFileBytes("deposit.dat"), "old!");
    replacement.Commit();
  }
  EXPECT_EQ(ReadFileBytes("deposit.dat"), "new1new2");
  EXPECT_FALSE(fs::exists("tempdel$.dat"));
  // The new file takes the spelling the target already had, not the one given to Create. A second
  // file differing only in case would make later lookups ambiguous.
  EXPECT_FALSE(fs::exists("DEPOSIT.DAT"));
  struct stat st;
  ASSERT_EQ(stat("deposit.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ReplacementFileTest, WithoutCommitTheTargetStaysAndTheTemporaryGoes) {
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", "old!");
  {
    auto replacement = common::ReplacementFile::Create("tempdel$.dat", "DEPOSIT.DAT", 4);
    // No Commit follows, so leaving the block must remove the temporary file. This is what
    // protects the target when an error ends a rewrite halfway.
    replacement.Write("new1");
    EXPECT_TRUE(fs::exists("tempdel$.dat"));
  }
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), "old!");
  EXPECT_FALSE(fs::exists("tempdel$.dat"));
}

TEST(ReplacementFileTest, NoRecordsLeaveAnEmptyFile) {
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", Pattern(151, 1));
  auto replacement = common::ReplacementFile::Create("tempdel$.dat", "DEPOSIT.DAT", 151);
  // Commit with no records is valid and empties the target, as when the last account is deleted.
  // It also closes the replacement, so a later Write is refused.
  replacement.Commit();
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), "");
  EXPECT_EQ(ErrorCodeOf([&] { replacement.Write("x"); }), common::kFileNotOpen);
}

TEST(ReplacementFileTest, NeverWritesThroughASymbolicLink) {
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", "old!");
  WriteFileBytes("victim", "keep");
  // The temporary name is already a link to another file. Create must remove the link itself;
  // opening it for writing would empty the file it points to.
  fs::create_symlink("victim", "tempdel$.dat");
  auto replacement = common::ReplacementFile::Create("tempdel$.dat", "DEPOSIT.DAT", 4);
  replacement.Write("new1");
  replacement.Commit();
  EXPECT_EQ(ReadFileBytes("victim"), "keep");
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), "new1");
}

TEST(ReplacementFileTest, ALinkedTargetIsReplacedWhereItLies) {
  ScratchDir dir;
  fs::create_directory("door");
  WriteFileBytes("door/DEPOSIT.DAT", "old!");
  // A rename onto the link would put a regular file in its place and leave door/DEPOSIT.DAT old.
  // The target is therefore resolved first, and the link must still be one afterwards.
  fs::create_symlink("door/DEPOSIT.DAT", "DEPOSIT.DAT");
  auto replacement = common::ReplacementFile::Create("tempdel$.dat", "DEPOSIT.DAT", 4);
  replacement.Write("new1");
  replacement.Commit();
  EXPECT_TRUE(fs::is_symlink("DEPOSIT.DAT"));
  EXPECT_EQ(ReadFileBytes("door/DEPOSIT.DAT"), "new1");
  EXPECT_FALSE(fs::exists("door/tempdel$.dat"));
}

// ------------------------------------------------------------ text

std::vector<std::string> Lines(const std::string& bytes) {
  // The file is overwritten on each call, so one table can run many cases in the same scratch
  // directory.
  WriteFileBytes("THEBANK.EXT", bytes);
  auto reader = common::TextReader::Open("thebank.ext");
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line)) lines.push_back(line);
  EXPECT_FALSE(reader.ReadLine(line));  // and it stays at the end
  reader.Close();
  return lines;
}

TEST(TextReaderTest, LineRules) {
  ScratchDir dir;
  using V = std::vector<std::string>;
  // CR ends a line and takes one LF after it along; LF alone also ends one. So "\n\r" and "\r\r\n"
  // each make two ends with an empty line between. Byte 0x1A ends the text wherever it stands. A
  // line of 300 characters is cut to 255 and the other 45 are dropped, not passed on as a next
  // line.
  struct Case {
    std::string bytes;
    V lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"a\r\n\x1a\r\nb\r\n", {"a"}},
      {"a\x1a", {"a"}},
      {"ab\x1a" "cd\r\n", {"ab"}},
      {"\x1a" "a", {}},
      {"\tx \r\n", {"\tx "}},
      {std::string(300, 'x') + "\r\nb", {std::string(255, 'x'), "b"}},
      {std::string(255, 'y') + "\n", {std::string(255, 'y')}},
      {std::string(3, '\0') + "\r\n", {std::string(3, '\0')}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.bytes), c.lines) << testing::PrintToString(c.bytes);
}

TEST(TextReaderTest, ALineEndAcrossTheBufferEdge) {
  ScratchDir dir;
  // Lines of 99 characters and CR LF: some pair of CR and LF falls on each
  // side of every read of the file.
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; i < 3000; ++i) {
    std::string line = std::to_string(i) + std::string(99 - std::to_string(i).size(), '.');
    expected.push_back(line);
    bytes += line + "\r\n";
  }
  for (std::size_t shift = 0; shift < 3; ++shift) {
    // Each shift moves the line ends by one byte against the buffer. The first line grows to at
    // most 101 characters, well under the limit of 255, so it is not cut.
    std::string shifted = std::string(shift, 'z') + bytes;
    std::vector<std::string> want = expected;
    want[0] = std::string(shift, 'z') + want[0];
    EXPECT_EQ(Lines(shifted), want);
  }
}

TEST(TextWriterTest, AppendsAndCreates) {
  ScratchDir dir;
  {
    auto writer = common::TextWriter::Append("THEBANK.BAD");
    writer.Write("one\r\n");
    writer.Close();
  }
  {
    // The other spelling must find the existing file and add to its end. This writer is not closed
    // by hand, so its line reaches the disk through the destructor.
    auto writer = common::TextWriter::Append("thebank.bad");
    writer.Write("two\r\n");
  }
  EXPECT_EQ(ReadFileBytes("THEBANK.BAD"), "one\r\ntwo\r\n");
}

}  // namespace
