/*
 * Checks byte-range reads, truncation, closing and the error codes of refused opens for
 * common::ByteFile, on files in a scratch directory. ErrorCodeOf turns each expected failure into
 * a number that can be compared. The first test carries one file through all its steps, so each
 * expectation rests on what the steps before it left on disk.
 */
#include "common/byte_file.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/test_support.h"

namespace {

using testing_support::ErrorCodeOf;
using testing_support::PatternBytes;
using testing_support::ReadFileBytes;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;

TEST(ByteFileTest, ReadsRangesAndCuts) {
  ScratchDir dir;
  const std::string bytes = PatternBytes(200000, 3);
  WriteFileBytes("thebank.wrk", bytes);
  auto file = common::ByteFile::Open("THEBANK.WRK");
  ASSERT_EQ(file.ByteSize(), 200000);
  EXPECT_EQ(file.ReadRange(70000, 130000), bytes.substr(70000));
  EXPECT_EQ(file.ReadRange(200000, 0), "");
  // The file holds 200000 bytes, so 199999+2 ends one byte past it. An empty range is still
  // checked: 200000+0 passes above, 200001+0 is refused.
  for (auto [offset, size] : {std::pair{199999, 2}, {-1, 1}, {0, -1}, {200001, 0}})
    EXPECT_EQ(ErrorCodeOf([&, offset = offset, size = size] { file.ReadRange(offset, size); }),
              common::kDiskReadError)
        << offset << "+" << size;
  file.Truncate(5);
  EXPECT_EQ(file.ByteSize(), 5);
  EXPECT_EQ(ErrorCodeOf([&] { file.ReadRange(0, 6); }), common::kDiskReadError);
  file.Close();
  EXPECT_EQ(ReadFileBytes("thebank.wrk"), bytes.substr(0, 5));
  EXPECT_EQ(ErrorCodeOf([&] { file.ReadRange(0, 1); }), common::kFileNotOpen);

  auto read_only = common::ByteFile::Open("THEBANK.WRK", common::Access::kReadOnly);
  EXPECT_EQ(ErrorCodeOf([&] { read_only.Truncate(0); }), common::kAccessDenied);
  read_only.Close();
  EXPECT_EQ(ErrorCodeOf([] { common::ByteFile::Create("THEBANK.WRK"); }), common::kAccessDenied);
  EXPECT_EQ(ReadFileBytes("thebank.wrk"), bytes.substr(0, 5));
  // Create refuses a name that exists in another case, so the file must go before the next line
  // can succeed.
  std::filesystem::remove("thebank.wrk");
  common::ByteFile::Create("THEBANK.WRK").Close();
  EXPECT_EQ(ReadFileBytes("THEBANK.WRK"), "");
}

TEST(ByteFileTest, OpenErrorsCarryTheDosNumbers) {
  ScratchDir dir;
  std::filesystem::create_directory("folder");
  EXPECT_EQ(ErrorCodeOf([] { common::ByteFile::Open("MISSING"); }), common::kFileNotFound);
  EXPECT_EQ(ErrorCodeOf([] { common::ByteFile::Open("NODIR\\LOG"); }), common::kPathNotFound);
  EXPECT_EQ(ErrorCodeOf([] { common::ByteFile::Open("FOLDER", common::Access::kReadOnly); }),
            common::kAccessDenied);
}

}  // namespace
