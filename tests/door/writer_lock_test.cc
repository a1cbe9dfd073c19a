#include "door/writer_lock.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/event_wait.h"
#include "support/process_watch.h"
#include "support/other_writer.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;

struct Notices {
  std::vector<std::string> seen;
  // The hook keeps a pointer to this object, so the Notices must outlive the constructor call that
  // reports through it.
  door::LockWaitNotice Hook() {
    return [this](std::string_view message) { seen.emplace_back(message); };
  }
};

TEST(WriterLockTest, CreatesTheLockFileAndLeavesItBehind) {
  testing_support::ScratchDir dir;
  { door::WriterLock lock; }
  EXPECT_TRUE(std::filesystem::is_regular_file("DEPOSIT.LCK"));
  EXPECT_EQ(std::filesystem::file_size("DEPOSIT.LCK"), 0u);
}

TEST(WriterLockTest, GivesUpWithLockViolationAndTellsOnce) {
  testing_support::ScratchDir dir;
  testing_support::OtherWriter holder;
  Notices notices;
  try {
    // Told at the first try that finds the lock taken, well before the limit.
    door::WriterLock waiter(notices.Hook(), {.notice_after = 0ms, .give_up_after = 400ms});
    FAIL() << "the lock was taken twice";
  } catch (const common::RuntimeError& error) {
    EXPECT_EQ(error.Code(), common::kLockViolation);
    EXPECT_EQ(error.Report(), "Runtime error 33: lock violation: DEPOSIT.DAT");
  }
  ASSERT_EQ(notices.seen.size(), 1u);
  EXPECT_EQ(notices.seen[0], "Waiting for another program to finish with DEPOSIT.DAT...");
}

// A lock released while waiting is taken, and the wait says so only once it
// has lasted notice_after.
TEST(WriterLockTest, WaitsForTheHolderAndTellsOnlyAfterNoticeAfter) {
  testing_support::ScratchDir dir;
  auto holder = std::make_unique<testing_support::OtherWriter>();
  // Released from the notice itself, so the wait was told exactly once.
  Notices notices;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  Clock::duration told_after{};
  EXPECT_NO_THROW(door::WriterLock(
      [&](std::string_view message) {
        told_after = Clock::now() - start;
        notices.seen.emplace_back(message);
        holder.reset();
      },
      {.notice_after = 100ms, .give_up_after = testing_support::kHangGuard}));
  ASSERT_EQ(notices.seen.size(), 1u);
  EXPECT_GE(told_after, 100ms);
}

// Released while the waiter sleeps between its tries, long before it would
// say so: taken without a word.
TEST(WriterLockTest, WaitsForTheHolderWithoutAWordBeforeNoticeAfter) {
  testing_support::ScratchDir dir;
  auto holder = std::make_unique<testing_support::OtherWriter>();
  const pid_t waiter = gettid();
  std::thread release([&] {
    EXPECT_TRUE(testing_support::WaitUntil([&] { return testing_support::Sleeping(waiter); }));
    holder.reset();
  });
  Notices notices;
  EXPECT_NO_THROW(door::WriterLock(notices.Hook(), {.notice_after = testing_support::kHangGuard,
                                                    .give_up_after = 2 * testing_support::kHangGuard}));
  release.join();
  EXPECT_TRUE(notices.seen.empty());
}

// A program takes the lock once: a second lock while it holds one would
// wait for itself, and is refused at once with an internal error. Once the
// first is released the lock can be taken again.
TEST(WriterLockTest, ASecondLockOfTheSameProgramIsRefusedAtOnce) {
  testing_support::ScratchDir dir;
  {
    door::WriterLock first;
    EXPECT_EQ(testing_support::ErrorCodeOf([] { door::WriterLock second; }), common::kInternalError);
  }
  EXPECT_EQ(testing_support::ErrorCodeOf([] { door::WriterLock again; }), 0);
}

TEST(WriterLockTest, ReleasedWhenTheHolderIsKilled) {
  testing_support::ScratchDir dir;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    door::WriterLock lock;
    char byte = 1;
    // The byte goes out once the lock is held, so the parent's read cannot return before there is
    // a holder to wait for.
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_THROW(door::WriterLock(nullptr, {.notice_after = 1s, .give_up_after = 100ms}),
               common::RuntimeError);
  kill(child, SIGKILL);
  // Reaping the child makes sure it has ended, and its descriptors with it, before the lock is
  // tried again.
  waitpid(child, nullptr, 0);
  EXPECT_NO_THROW(door::WriterLock(nullptr, {.notice_after = 1s, .give_up_after = 2s}));
  close(ready[0]);
  close(ready[1]);
}

// Another user's lock file that we may only read still serves.
TEST(WriterLockTest, UsesAReadOnlyLockFile) {
  testing_support::ScratchDir dir;
  testing_support::WriteFileBytes("DEPOSIT.LCK", "");
  chmod("DEPOSIT.LCK", 0444);
  door::WriterLock holder;
  EXPECT_THROW(door::WriterLock(nullptr, {.notice_after = 1s, .give_up_after = 100ms}),
               common::RuntimeError);
}

}  // namespace
