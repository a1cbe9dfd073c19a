/*
 * Exercises the lock that writers of DEPOSIT.DAT take through DEPOSIT.LCK: constructing it waits
 * for the current holder, and destroying it lets the next one in. The tests pit two locks against
 * each other within one process, across threads and across a fork. Short limits decide whether a
 * wait ends in the lock, in a notice first, or in a thrown error 33.
 */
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
  door::WriterLock holder;
  Notices notices;
  try {
    // The notice falls due at 50 ms, well before the limit of 400 ms, so exactly one is expected
    // ahead of the error.
    door::WriterLock waiter(notices.Hook(), {.notice_after = 50ms, .give_up_after = 400ms});
    FAIL() << "the lock was taken twice";
  } catch (const common::RuntimeError& error) {
    EXPECT_EQ(error.Code(), common::kLockViolation);
    EXPECT_EQ(error.Report(), "Runtime error 33: lock violation: DEPOSIT.DAT");
  }
  ASSERT_EQ(notices.seen.size(), 1u);
  EXPECT_EQ(notices.seen[0], "Waiting for another program to finish with DEPOSIT.DAT...");
}

// A lock released while waiting is taken; the notice appears only when the
// wait has lasted notice_after.
TEST(WriterLockTest, WaitsForTheHolder) {
  struct Case {
    std::chrono::milliseconds hold;
    std::size_t notices;
  };
  // With the notice due at 300 ms, a hold of 50 ms ends before it and one of 600 ms ends after it.
  for (const Case& c : {Case{50ms, 0}, Case{600ms, 1}}) {
    testing_support::ScratchDir dir;
    auto holder = std::make_unique<door::WriterLock>();
    std::thread release([&] {
      std::this_thread::sleep_for(c.hold);
      holder.reset();
    });
    Notices notices;
    EXPECT_NO_THROW(door::WriterLock(notices.Hook(), {.notice_after = 300ms, .give_up_after = 5s}));
    release.join();
    EXPECT_EQ(notices.seen.size(), c.notices) << c.hold.count() << " ms";
  }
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
