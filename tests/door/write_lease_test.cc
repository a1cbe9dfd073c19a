#include "door/write_lease.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Notices {
  std::vector<std::string> seen;
  door::LockWaitNotice Hook() {
    return [this](std::string_view message) { seen.emplace_back(message); };
  }
};

int OpenData(int flags = O_RDWR) {
  testing_support::WriteFileBytes("DEPOSIT.DAT", std::string(151, 'x'));
  return open("DEPOSIT.DAT", flags | O_CLOEXEC);
}

TEST(WriteLeaseTest, TheMessagesNameTheFile) {
  EXPECT_EQ(door::CloseWaitMessage("DEPOSIT.MSG"),
            "Waiting for another program to close DEPOSIT.MSG...");
  EXPECT_EQ(door::NoLeaseMessage("DEPOSIT.SEC"),
            "Cannot tell whether another program has DEPOSIT.SEC open; going on.");
}

// A program that opens the leased file waits in its open until the lease is
// released, and the holder sees the lease broken meanwhile. The lease lives
// on its own descriptor, so the holder's close does not end it.
TEST(WriteLeaseTest, AnOpenerWaitsUntilTheRelease) {
  testing_support::ScratchDir dir;
  const int fd = OpenData();
  ASSERT_GE(fd, 0);
  door::CloseWait wait("DEPOSIT.DAT");
  door::WriteLease lease = wait.Take(fd);
  ASSERT_TRUE(lease.Held());
  close(fd);
  EXPECT_FALSE(lease.Broken());
  Clock::time_point opened;
  std::thread door_program([&] {
    const int other = open("DEPOSIT.DAT", O_RDONLY | O_CLOEXEC);
    opened = Clock::now();
    if (other >= 0) close(other);
  });
  const auto deadline = Clock::now() + 5s;
  while (!lease.Broken() && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(lease.Broken());
  std::this_thread::sleep_for(100ms);
  const auto released = Clock::now();
  lease.Release();
  door_program.join();
  EXPECT_GE(opened, released);
}

// The wait for the other openers: taken once they close (the message only
// when the wait lasts), and past the limit a sharing violation, told once.
TEST(WriteLeaseTest, WaitsForTheOtherOpeners) {
  struct Case {
    std::chrono::milliseconds hold;
    std::size_t notices;
    bool gives_up;
  };
  for (const Case& c : {Case{30ms, 0, false}, Case{300ms, 1, false}, Case{1s, 1, true}}) {
    testing_support::ScratchDir dir;
    const int fd = OpenData();
    ASSERT_GE(fd, 0);
    int door_fd = open("DEPOSIT.DAT", O_RDWR | O_CLOEXEC);
    std::thread door_program([&] {
      std::this_thread::sleep_for(c.hold);
      close(door_fd);
    });
    Notices notices;
    door::CloseWait wait("DEPOSIT.DAT", notices.Hook(),
                         {.notice_after = 100ms, .give_up_after = 600ms});
    try {
      door::WriteLease lease = wait.Take(fd);
      EXPECT_FALSE(c.gives_up) << c.hold.count() << " ms";
      EXPECT_TRUE(lease.Held());
    } catch (const common::RuntimeError& error) {
      EXPECT_TRUE(c.gives_up) << c.hold.count() << " ms";
      EXPECT_EQ(error.Report(), "Runtime error 32: sharing violation: DEPOSIT.DAT");
    }
    door_program.join();
    close(fd);
    ASSERT_EQ(notices.seen.size(), c.notices) << c.hold.count() << " ms";
    if (c.notices == 1) {
      EXPECT_EQ(notices.seen[0], door::CloseWaitMessage("DEPOSIT.DAT"));
    }
  }
}

// The limit counts from the first try, however many leases one wait takes.
TEST(WriteLeaseTest, OneLimitForEveryLeaseOfAWait) {
  testing_support::ScratchDir dir;
  const int fd = OpenData();
  ASSERT_GE(fd, 0);
  Notices notices;
  door::CloseWait wait("DEPOSIT.DAT", notices.Hook(), {.notice_after = 50ms, .give_up_after = 300ms});
  { door::WriteLease first = wait.Take(fd); }
  std::this_thread::sleep_for(350ms);
  const int door_fd = open("DEPOSIT.DAT", O_RDONLY | O_CLOEXEC);
  EXPECT_THROW(wait.Take(fd), common::RuntimeError);
  EXPECT_EQ(notices.seen.size(), 0u);  // the limit had passed before the first pause
  close(door_fd);
  close(fd);
}

// A file of another user cannot be leased without CAP_LEASE: the wait says
// so (once per file) and goes on without a lease.
TEST(WriteLeaseTest, AFileOfAnotherUserCannotBeLeased) {
  testing_support::ScratchDir dir;
  testing_support::WriteFileBytes("DEPOSIT.SEC", std::string(61, 0));
  const bool root = geteuid() == 0;
  if (!root && access("/etc/passwd", R_OK) != 0) GTEST_SKIP() << "no file of another user to read";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Opened first: the lease is refused for who asks, not for who opened.
    const int fd = open(root ? "DEPOSIT.SEC" : "/etc/passwd", O_RDONLY | O_CLOEXEC);
    if (fd < 0) _exit(11);
    if (root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    if (door::TryWriteLease(fd) != door::LeaseTry::kUnavailable) _exit(12);
    Notices notices;
    door::CloseWait wait("DEPOSIT.SEC", notices.Hook());
    if (wait.Take(fd).Held() || wait.Take(fd).Held()) _exit(13);
    if (notices.seen != std::vector<std::string>{door::NoLeaseMessage("DEPOSIT.SEC")}) _exit(14);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
