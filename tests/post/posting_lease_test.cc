// tillpost beside a door that keeps DEPOSIT.DAT open: the run waits, says so
// once, and past the limit stops having changed nothing; the postings it had
// claimed wait for the next run, which applies them once.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/error.h"
#include "door/deposit_journal.h"
#include "door/leased_file.h"
#include "post/posting_run.h"
#include "support/accounts_support.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

std::string Account(const std::string& name, int minutes) {
  return accounts_testing::BytesOf(accounts_testing::DoorAccount(name, minutes));
}

// Told at the first try that finds the file open, well before the limit.
class ShortCloseWait {
 public:
  ShortCloseWait() { door::SetCloseWaitTimingForTesting({.notice_after = 0ms, .give_up_after = 1s}); }
  ~ShortCloseWait() { door::SetCloseWaitTimingForTesting({}); }
};

TEST(PostingLeaseTest, ADoorThatKeepsTheAccountsOpenStopsTheRunWithNothingChanged) {
  testing_support::ScratchDir dir;
  ShortCloseWait timing;
  const std::string before = Account("Ann", 1);
  WriteFileBytes("DEPOSIT.DAT", before);
  WriteFileBytes("THEBANK.EXT", "Ann:2\r\n");
  const int door_fd = open("DEPOSIT.DAT", O_RDWR | O_CLOEXEC);
  ASSERT_GE(door_fd, 0);
  ::testing::internal::CaptureStdout();
  // Stays 0 if the run does not throw, so the check of the code below fails then too.
  int code = 0;
  std::string file;
  try {
    post::PostingRun();
  } catch (const common::RuntimeError& error) {
    code = error.Code();
    file = error.File();
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, common::kSharingViolation);
  EXPECT_EQ(file, "DEPOSIT.DAT");
  EXPECT_EQ(out, "Waiting for another program to close DEPOSIT.DAT...\n");
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), before);
  // The posting has already moved to the work file, unchanged, when the run gives up.
  EXPECT_EQ(ReadFileBytes(door::kPostingWorkName), "Ann:2\r\n");
  EXPECT_FALSE(std::filesystem::exists(door::kJournalName));

  // Has to come before the second run, which would otherwise wait and fail like the first.
  close(door_fd);
  ::testing::internal::CaptureStdout();
  post::PostingRun();
  ::testing::internal::GetCapturedStdout();
  // Ann's 1 minute plus the 2 claimed make 3; a posting lost would leave 1, and one applied twice
  // would give 5.
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), Account("Ann", 3));
  EXPECT_FALSE(std::filesystem::exists(door::kPostingWorkName));
}

}  // namespace
