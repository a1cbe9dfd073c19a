#include "door/deposit_journal.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/record_file.h"

#include "support/account_bytes.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;
using testing_support::RecordBytes;

door::AccountRecord Account(const std::string& name, int minutes) {
  door::AccountRecord record = testing_support::MakeAccount(name, minutes);
  record.DoorTail[10] = 0x5a;  // carried through untouched
  return record;
}

class DepositJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes("DEPOSIT.DAT", RecordBytes(Account("Ann", 1)) + RecordBytes(Account("Bob", 2)));
    journal_.entries = {{1, Account("Bob", 32)}, {2, Account("Cy", 7)}};
    journal_.consumed = 14;
    expected_ = RecordBytes(Account("Ann", 1)) + RecordBytes(Account("Bob", 32)) + RecordBytes(Account("Cy", 7));
  }
  testing_support::ScratchDir dir_;
  door::Journal journal_;
  std::string expected_;
};

TEST_F(DepositJournalTest, CommitsWholeAndReadsBack) {
  door::CommitJournal(journal_);
  EXPECT_FALSE(std::filesystem::exists("DEPOSIT.JN$"));
  EXPECT_EQ(std::filesystem::file_size("DEPOSIT.JNL"), 3u * 155);
  door::Journal read;
  ASSERT_TRUE(door::ReadJournal(read));
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[1].record, 2);
  EXPECT_EQ(RecordBytes(read.entries[1].account), RecordBytes(journal_.entries[1].account));
  EXPECT_EQ(read.consumed, 14);
}

// A journal cut anywhere, or with any byte changed, is not complete.
TEST_F(DepositJournalTest, RefusesADamagedJournal) {
  door::CommitJournal(journal_);
  const std::string whole = ReadFileBytes("DEPOSIT.JNL");
  door::Journal read;
  for (std::size_t length = 0; length < whole.size(); ++length) {
    WriteFileBytes("DEPOSIT.JNL", whole.substr(0, length));
    EXPECT_FALSE(door::ReadJournal(read)) << length << " bytes";
  }
  for (std::size_t at : {std::size_t{0}, std::size_t{4}, std::size_t{200}, std::size_t{155 * 2 + 4},
                         std::size_t{155 * 2 + 4 + 48}, whole.size() - 1}) {
    std::string damaged = whole;
    damaged[at] ^= 1;
    WriteFileBytes("DEPOSIT.JNL", damaged);
    EXPECT_FALSE(door::ReadJournal(read)) << "byte " << at;
  }
  std::filesystem::remove("DEPOSIT.JNL");
  EXPECT_FALSE(door::ReadJournal(read));
}

// A journal is replayed as often as runs stop, with the same result each time;
// lines added to the claimed file behind the consumed bytes go back to
// THEBANK.EXT once.
TEST_F(DepositJournalTest, ReplaysACompleteJournalAndRetiresIt) {
  door::CommitJournal(journal_);
  WriteFileBytes("THEBANK.WRK", "Bob:30\r\nCy:7\r\nDee:1\r\n");
  WriteFileBytes("THEBANK.EXT", "Eve:2\r\n");
  door::ApplyJournal(journal_);
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), expected_);
  EXPECT_TRUE(door::FinishPendingJournal());
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), expected_);
  EXPECT_FALSE(std::filesystem::exists("THEBANK.WRK"));
  EXPECT_FALSE(std::filesystem::exists("DEPOSIT.JNL"));
  EXPECT_EQ(ReadFileBytes("THEBANK.EXT"), "Eve:2\r\nDee:1\r\n");
  EXPECT_FALSE(door::FinishPendingJournal());
}

// Stopped after the hand-back, before the work file went: finishing again
// hands nothing back twice.
TEST_F(DepositJournalTest, HandsBackOnce) {
  door::CommitJournal(journal_);
  WriteFileBytes("THEBANK.WRK", "Bob:30\r\nCy:7\r\nDee:1\r\n");
  door::FinishJournal(journal_);
  WriteFileBytes("THEBANK.WRK", "Bob:30\r\nCy:7\r\n");
  door::CommitJournal(journal_);
  EXPECT_TRUE(door::FinishPendingJournal());
  EXPECT_EQ(ReadFileBytes("THEBANK.EXT"), "Dee:1\r\n");
}

TEST(PendingAccountsTest, ReadsTheFileUnderTheRunsOwnWrites) {
  testing_support::ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", RecordBytes(Account("Ann", 1)) + RecordBytes(Account("Bob", 2)) + "piece");
  auto file = common::RecordFile<door::AccountRecord>::Open("DEPOSIT.DAT");
  door::PendingAccounts accounts(file);
  accounts.Write(2, Account("Cy", 0));
  accounts.Write(2, Account("Cy", 5));
  accounts.Write(0, Account("Ann", 9));
  door::AccountRecord record;
  accounts.Read(0, record);
  EXPECT_EQ(record.TimeBalance.Get(), 9);
  accounts.Read(1, record);
  EXPECT_EQ(record.Name.Get(), "Bob");
  EXPECT_EQ(accounts.Count(), 3);
  EXPECT_THROW(accounts.Write(4, record), common::RuntimeError);
  auto entries = accounts.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].record, 0);
  EXPECT_EQ(entries[1].account.TimeBalance.Get(), 5);
  file.Close();
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT").size(), 2 * door::kAccountRecordSize + 5);
}

// Without a complete journal nothing was written: the work file waits for the
// next posting run and only the stray temporary journal goes.
TEST_F(DepositJournalTest, LeavesTheWorkFileOfAnIncompleteJournal) {
  const std::string before = ReadFileBytes("DEPOSIT.DAT");
  WriteFileBytes("THEBANK.WRK", "Bob:30\r\n");
  WriteFileBytes("DEPOSIT.JN$", std::string(155, 'x'));
  EXPECT_FALSE(door::FinishPendingJournal());
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), before);
  EXPECT_TRUE(std::filesystem::exists("THEBANK.WRK"));
  EXPECT_FALSE(std::filesystem::exists("DEPOSIT.JN$"));
}

}  // namespace
