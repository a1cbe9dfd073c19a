#include "common/mapped_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "common/file_descriptor.h"
#include "support/test_support.h"

namespace {

using testing_support::ErrorCodeOf;
using testing_support::PatternBytes;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;

// The bytes from an offset inside a page are the file's; the file cut under
// the mapping is error 100 on it and the program goes on, also to read the
// part that is left through a new mapping.
TEST(ReadMappingTest, ReadsTheFileAndReportsACutAsAReadError) {
  ScratchDir dir;
  const std::string bytes = PatternBytes(50000, 3);
  WriteFileBytes("DEPOSIT.DAT", bytes);
  const int fd = open("DEPOSIT.DAT", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    common::ReadMapping mapping(fd, 4100, 40000);
    ASSERT_TRUE(mapping.Mapped());
    std::string read;
    common::ReadGuarded(mapping, "DEPOSIT.DAT", [&] { read.assign(mapping.Data(), mapping.Bytes()); });
    EXPECT_EQ(read, bytes.substr(4100, 40000));

    ASSERT_EQ(truncate("DEPOSIT.DAT", 8192), 0);
    char last = 0;
    EXPECT_EQ(ErrorCodeOf([&] {
                common::ReadGuarded(mapping, "DEPOSIT.DAT", [&] {
                  for (std::size_t i = 0; i < mapping.Bytes(); ++i) last = mapping.Data()[i];
                });
              }),
              100);
  }
  common::ReadMapping left(fd, 0, 8192);
  ASSERT_TRUE(left.Mapped());
  std::string read;
  common::ReadGuarded(left, "DEPOSIT.DAT", [&] { read.assign(left.Data(), left.Bytes()); });
  EXPECT_EQ(read, bytes.substr(0, 8192));
  EXPECT_FALSE(common::ReadMapping(fd, 0, 0).Mapped());
  close(fd);
}

}  // namespace
