#include "door/open_file_wait.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/event_wait.h"
#include "support/process_watch.h"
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

  // Nobody else: found at the first look, with no time to wait at all.
  EXPECT_TRUE(WaitUntilNoOtherOpener(work, {milliseconds(0), milliseconds(0)}));

  // A writer that opened the file before the claim and writes late: only
  // once the wait has looked and found it there.
  int writer = open("THEBANK.WRK", O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  const pid_t waiter = gettid();
  std::atomic<bool> closed{false};
  std::thread late([&] {
    EXPECT_TRUE(testing_support::WaitUntil([&] { return testing_support::Sleeping(waiter); }));
    EXPECT_EQ(write(writer, "Bob:2\r\n", 7), 7);
    closed = true;
    close(writer);
  });
  EXPECT_TRUE(WaitUntilNoOtherOpener(work, {testing_support::kHangGuard, milliseconds(0)}));
  EXPECT_TRUE(closed) << "the wait ended before the writer closed the file";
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
