/*
 * Checks the wait for other openers of a file against real descriptors opened in the test's own
 * process. One test has a thread write and close late, then checks both the time waited and the
 * bytes left behind; the other reaches the time limit and tries a file that does not exist.
 */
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

TEST(OpenFileWaitTest, WaitsForTheLastOtherOpenerToClose) {
  testing_support::ScratchDir dir;
  testing_support::WriteFileBytes("THEBANK.WRK", "Ann:1\r\n");

  // Nobody else: no wait.
  auto start = steady_clock::now();
  EXPECT_TRUE(WaitUntilNoOtherOpener("thebank.wrk"));
  EXPECT_LT(steady_clock::now() - start, milliseconds(200));

  // A writer that opened the file before the claim and writes late.
  int writer = open("THEBANK.WRK", O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  // The descriptor stays open for 300 ms, and the write comes just before the close, so a wait
  // that ended early would miss Bob's line.
  std::thread late([writer] {
    std::this_thread::sleep_for(milliseconds(300));
    ASSERT_EQ(write(writer, "Bob:2\r\n", 7), 7);
    close(writer);
  });
  start = steady_clock::now();
  EXPECT_TRUE(WaitUntilNoOtherOpener("THEBANK.WRK"));
  EXPECT_GE(steady_clock::now() - start, milliseconds(300));
  late.join();
  EXPECT_EQ(testing_support::ReadFileBytes("THEBANK.WRK"), "Ann:1\r\nBob:2\r\n");
}

TEST(OpenFileWaitTest, GivesUpAtTheLimitAndTakesAMissingFileAsClosed) {
  testing_support::ScratchDir dir;
  EXPECT_TRUE(WaitUntilNoOtherOpener("THEBANK.WRK"));
  testing_support::WriteFileBytes("THEBANK.WRK", "");
  int holder = open("THEBANK.WRK", O_RDONLY);
  ASSERT_GE(holder, 0);
  const auto start = steady_clock::now();
  // A reader counts as an opener too: the limit of 100 ms passes with the holder still open, and
  // the result is false.
  EXPECT_FALSE(WaitUntilNoOtherOpener("THEBANK.WRK", {milliseconds(100), milliseconds(0)}));
  EXPECT_GE(steady_clock::now() - start, milliseconds(100));
  close(holder);
}

}  // namespace
}  // namespace door
