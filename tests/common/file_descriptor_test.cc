#include "common/file_descriptor.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/byte_file.h"
#include "common/error.h"
#include "common/record_file.h"
#include "common/replacement_file.h"
#include "common/text_file.h"
#include "support/test_support.h"

namespace {

using testing_support::ErrorCodeOf;
using testing_support::RawRecord;
using testing_support::RawRecordOf;
using testing_support::ReadFileBytes;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Every descriptor has one owner that closes it: none is left open by a
// refused open, a move over an open file or a replacement that is dropped.
TEST(FileDescriptorTest, NoDescriptorOutlivesItsOwner) {
  ScratchDir dir;
  std::filesystem::create_directory("folder.dat");
  ASSERT_EQ(mkfifo("pipe.dat", 0600), 0);
  WriteFileBytes("DEPOSIT.DAT", "abcdefgh");
  const std::size_t before = OpenDescriptors();

  EXPECT_NE(ErrorCodeOf([] { common::RecordFile<RawRecord<4>>::Open("FOLDER.DAT"); }), 0);
  EXPECT_NE(ErrorCodeOf([] { common::ByteFile::Open("PIPE.DAT"); }), 0);
  EXPECT_NE(ErrorCodeOf([] { common::TextReader::Open("PIPE.DAT"); }), 0);
  {
    auto file = common::RecordFile<RawRecord<4>>::Open("DEPOSIT.DAT");
    file.Seek(2);
    file.Write(RawRecordOf<4>("ijkl"));
    // The file moved over writes what it had pending and closes.
    file = common::RecordFile<RawRecord<4>>::Open("DEPOSIT.DAT", common::Access::kReadOnly);
  }
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), "abcdefghijkl");
  {
    auto replacement = common::ReplacementFile<RawRecord<4>>::Create("tempdel$.dat", "DEPOSIT.DAT");
    replacement.Write(RawRecordOf<4>("wxyz"));
    auto writer = common::TextWriter::Append("LOG.TXT");
    auto other = common::TextWriter::Append("LOG.TXT");
    writer.Write("one\r\n");
    other = std::move(writer);
  }
  EXPECT_FALSE(std::filesystem::exists("tempdel$.dat"));
  EXPECT_EQ(ReadFileBytes("LOG.TXT"), "one\r\n");
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
