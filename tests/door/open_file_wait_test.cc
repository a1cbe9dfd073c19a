#include "door/open_file_wait.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace door {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

common::FileDescriptor OpenWork() { return common::FileDescriptor(open("THEBANK.WRK", O_RDWR)); }

TEST(OpenFileWaitTest, WaitsForTheLastOtherOpenerToClose) {
  testing_support::ScratchDir dir;
  testing_support::WriteFileBytes("THEBANK.WRK", "Ann:1\r\n");
  const common::FileDescriptor work = OpenWork();
  ASSERT_TRUE(work.IsOpen());
  // A duplicate of the caller's own descriptor is the same open file.
  const common::FileDescriptor reader(fcntl(work.Get(), F_DUPFD_CLOEXEC, 0));

  // Nobody else: no wait.
  auto start = steady_clock::now();
  EXPECT_TRUE(WaitUntilNoOtherOpener(work));
  EXPECT_LT(steady_clock::now() - start, milliseconds(200));

  // A writer that opened the file before the claim and writes late.
  int writer = open("THEBANK.WRK", O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  std::thread late([writer] {
    std::this_thread::sleep_for(milliseconds(300));
    ASSERT_EQ(write(writer, "Bob:2\r\n", 7), 7);
    close(writer);
  });
  start = steady_clock::now();
  EXPECT_TRUE(WaitUntilNoOtherOpener(work));
  EXPECT_GE(steady_clock::now() - start, milliseconds(300));
  late.join();
  EXPECT_EQ(testing_support::ReadFileBytes("THEBANK.WRK"), "Ann:1\r\nBob:2\r\n");
}

TEST(OpenFileWaitTest, GivesUpAtTheLimit) {
  testing_support::ScratchDir dir;
  testing_support::WriteFileBytes("THEBANK.WRK", "");
  const common::FileDescriptor work = OpenWork();
  int holder = open("THEBANK.WRK", O_RDONLY);
  ASSERT_GE(holder, 0);
  const auto start = steady_clock::now();
  EXPECT_FALSE(WaitUntilNoOtherOpener(work, {milliseconds(100), milliseconds(0)}));
  EXPECT_GE(steady_clock::now() - start, milliseconds(100));
  close(holder);
}

}  // namespace
}  // namespace door
