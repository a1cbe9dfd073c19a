#include "door/leased_file.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/record_file.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using Record = testing_support::RawRecord<151>;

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

// Polls the kernel's answer until it comes or a bound that only a hang
// reaches.
bool BreaksSoon(const door::Lease& lease) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!lease.Broken() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  return lease.Broken();
}

TEST(LeasedFileTest, TheMessagesNameTheFile) {
  EXPECT_EQ(door::CloseWaitMessage("DEPOSIT.MSG"), "Waiting for another program to close DEPOSIT.MSG...");
  EXPECT_EQ(door::NoLeaseMessage("DEPOSIT.SEC"),
            "Cannot tell whether another program has DEPOSIT.SEC open; going on.");
}

// Who is stopped by which lease: a write lease (in place) stops every other
// open until it is released; a read lease (a rewrite) lets readers in at
// once and stops writers only. A stopped opener breaks the lease, and gets
// through only once the holder lets go. The lease lives on its own
// descriptor, so the holder's close does not end it.
TEST(LeasedFileTest, AnOpenerTheLeaseStopsWaitsUntilTheRelease) {
  struct Case {
    door::Hold hold;
    int holder_flags;
    int opener_flags;
    bool stopped;
  } cases[] = {
      {door::Hold::kInPlace, O_RDWR, O_RDONLY, true},
      {door::Hold::kInPlace, O_RDWR, O_RDWR, true},
      {door::Hold::kRewrite, O_RDONLY, O_RDONLY, false},
      {door::Hold::kRewrite, O_RDONLY, O_RDWR, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hold == door::Hold::kInPlace ? "in place" : "rewrite") +
                 (c.opener_flags == O_RDONLY ? ", a reader" : ", a writer"));
    testing_support::ScratchDir dir;
    const int fd = OpenData(c.holder_flags);
    ASSERT_GE(fd, 0);
    door::CloseWait wait("DEPOSIT.DAT");
    door::Lease lease = wait.Take(fd, c.hold);
    ASSERT_TRUE(lease.Held());
    close(fd);
    EXPECT_FALSE(lease.Broken());
    std::atomic<bool> released{false}, opened{false}, through_after_release{false};
    std::thread other([&] {
      const int other_fd = open("DEPOSIT.DAT", c.opener_flags | O_CLOEXEC);
      through_after_release = released.load();
      opened = true;
      if (other_fd >= 0) close(other_fd);
    });
    if (c.stopped) {
      ASSERT_TRUE(BreaksSoon(lease));
      EXPECT_FALSE(opened.load());
      released = true;
      lease.Release();
      other.join();
      EXPECT_TRUE(through_after_release.load());
    } else {
      other.join();  // a reader is never held up
      EXPECT_FALSE(through_after_release.load());
      EXPECT_FALSE(lease.Broken());
    }
  }
}

// The wait is for the openers that matter: an in-place change waits for a
// reader too, a rewrite only for a writer. Whoever it waits for, the message
// comes once, and the lease is taken the moment the opener closes.
TEST(LeasedFileTest, WaitsForTheOpenersThatMatterAndSaysSoOnce) {
  struct Case {
    door::Hold hold;
    int opener_flags;
    bool waits;
  } cases[] = {
      {door::Hold::kInPlace, O_RDONLY, true},
      {door::Hold::kInPlace, O_RDWR, true},
      {door::Hold::kRewrite, O_RDONLY, false},
      {door::Hold::kRewrite, O_RDWR, true},
  };
  for (const Case& c : cases) {
    testing_support::ScratchDir dir;
    const int fd = OpenData(c.hold == door::Hold::kRewrite ? O_RDONLY : O_RDWR);
    ASSERT_GE(fd, 0);
    int other_fd = open("DEPOSIT.DAT", c.opener_flags | O_CLOEXEC);
    std::vector<std::string> seen;
    // The opener closes the file when the wait says it waits: the event the
    // test waits on.
    door::CloseWait wait("DEPOSIT.DAT", [&](std::string_view message) {
      seen.emplace_back(message);
      close(std::exchange(other_fd, -1));
    }, {.notice_after = 0ms, .give_up_after = 30s});
    door::Lease lease = wait.Take(fd, c.hold);
    EXPECT_TRUE(lease.Held());
    EXPECT_EQ(seen, c.waits ? std::vector<std::string>{door::CloseWaitMessage("DEPOSIT.DAT")}
                            : std::vector<std::string>{});
    if (other_fd >= 0) close(other_fd);
    close(fd);
  }
}

// Past the limit a sharing violation naming the file. The limit counts from
// the wait's first try and covers every attempt, not only the waits: an
// attempt begun after it, even with nobody in the way, is refused.
TEST(LeasedFileTest, OneLimitForEveryAttemptOfAWait) {
  testing_support::ScratchDir dir;
  const int fd = OpenData();
  ASSERT_GE(fd, 0);
  {
    const int door_fd = open("DEPOSIT.DAT", O_RDWR | O_CLOEXEC);
    door::CloseWait wait("DEPOSIT.DAT", nullptr, {.notice_after = 1s, .give_up_after = 100ms});
    try {
      wait.Take(fd, door::Hold::kInPlace);
      ADD_FAILURE() << "a lease past the limit";
    } catch (const common::RuntimeError& error) {
      EXPECT_EQ(error.Report(), "Runtime error 32: sharing violation: DEPOSIT.DAT");
    }
    close(door_fd);
  }
  Notices notices;
  door::CloseWait wait("DEPOSIT.DAT", notices.Hook(), {.notice_after = 50ms, .give_up_after = 100ms});
  { door::Lease first = wait.Take(fd, door::Hold::kInPlace); }
  std::this_thread::sleep_for(150ms);
  EXPECT_THROW(wait.Take(fd, door::Hold::kInPlace), common::RuntimeError);
  EXPECT_EQ(notices.seen.size(), 0u);
  close(fd);
}

// The program never opens a file it holds a second time: that open would wait
// on its own lease. It is refused at once, and the lease stays unbroken; once
// the lease is gone the file opens again.
TEST(LeasedFileTest, ASecondOpenOfAHeldFileIsRefusedAtOnce) {
  testing_support::ScratchDir dir;
  testing_support::WriteFileBytes("DEPOSIT.DAT", std::string(151, 'x'));
  door::CloseWait wait("DEPOSIT.DAT");
  for (door::Hold hold : {door::Hold::kInPlace, door::Hold::kRewrite}) {
    {
      door::LeasedFile<Record> held("DEPOSIT.DAT", hold, wait);
      ASSERT_TRUE(held.Held().Held());
      try {
        common::RecordFile<Record>::Open("deposit.dat", common::Access::kReadOnly);
        ADD_FAILURE() << "a second open";
      } catch (const common::RuntimeError& error) {
        EXPECT_EQ(error.Code(), common::kInternalError);
        EXPECT_NE(error.Report().find("deposit.dat"), std::string::npos) << error.Report();
      }
      EXPECT_FALSE(held.Held().Broken());
    }
    common::RecordFile<Record>::Open("DEPOSIT.DAT", common::Access::kReadOnly).Close();
  }
}

// A rewrite reads through a read-only descriptor, but a file the DOS program
// could not have opened for writing is refused as that open would be.
TEST(LeasedFileTest, ARewriteRefusesAFileItCouldNotWrite) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
  testing_support::ScratchDir dir;
  testing_support::WriteFileBytes("DEPOSIT.DAT", std::string(151, 'x'));
  ASSERT_EQ(chmod("DEPOSIT.DAT", 0444), 0);
  door::CloseWait wait("DEPOSIT.DAT");
  EXPECT_EQ(testing_support::ErrorCodeOf([&] { door::LeasedFile<Record>("DEPOSIT.DAT", door::Hold::kRewrite, wait); }),
            common::kAccessDenied);
  EXPECT_EQ(testing_support::ErrorCodeOf([&] {
              door::LeasedFile<Record>("DEPOSIT.DAT", door::Hold::kRewrite, wait, common::Access::kReadOnly);
            }),
            0);
}

// A file of another user cannot be leased without CAP_LEASE: the wait says
// so (once per file) and goes on without a lease.
TEST(LeasedFileTest, AFileOfAnotherUserCannotBeLeased) {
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
    if (door::TryLease(fd, door::Hold::kRewrite) != door::LeaseTry::kUnavailable) _exit(12);
    Notices notices;
    door::CloseWait wait("DEPOSIT.SEC", notices.Hook());
    if (wait.Take(fd, door::Hold::kRewrite).Held() || wait.Take(fd, door::Hold::kRewrite).Held()) _exit(13);
    if (notices.seen != std::vector<std::string>{door::NoLeaseMessage("DEPOSIT.SEC")}) _exit(14);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
