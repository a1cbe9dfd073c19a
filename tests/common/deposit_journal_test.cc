/*
 * Checks the journal that carries changed account records into DEPOSIT.DAT. CommitJournal writes
 * DEPOSIT.JNL, ReadJournal accepts it only when complete, ApplyJournal writes its records into the
 * data file, and FinishPendingJournal does what a stopped run left undone. The fixture gives each
 * test the same two accounts, two entries and the bytes expected after applying them.
 */
#include "common/deposit_journal.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

common::AccountRecord Account(const std::string& name, int minutes) {
  common::AccountRecord record = common::InitNewAccount(name);
  record.TimeBalance.Set(minutes);
  record.DoorTail[10] = 0x5a;  // carried through untouched
  return record;
}

std::string Bytes(const common::AccountRecord& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

class DepositJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes("DEPOSIT.DAT", Bytes(Account("Ann", 1)) + Bytes(Account("Bob", 2)));
    // Record numbers count from 0: entry 1 replaces Bob, while entry 2 lies just past the two
    // records of the file and so appends Cy.
    entries_ = {{1, Account("Bob", 32)}, {2, Account("Cy", 7)}};
    expected_ = Bytes(Account("Ann", 1)) + Bytes(Account("Bob", 32)) + Bytes(Account("Cy", 7));
  }
  testing_support::ScratchDir dir_;
  std::vector<common::JournalEntry> entries_;
  std::string expected_;
};

TEST_F(DepositJournalTest, CommitsWholeAndReadsBack) {
  common::CommitJournal(entries_);
  EXPECT_FALSE(std::filesystem::exists("DEPOSIT.JN$"));
  // Two entries take three blocks of 155 bytes, 465 in all, so the journal holds one block more
  // than it has entries.
  EXPECT_EQ(std::filesystem::file_size("DEPOSIT.JNL"), 3u * 155);
  std::vector<common::JournalEntry> read;
  ASSERT_TRUE(common::ReadJournal(read));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].record, 2);
  EXPECT_EQ(Bytes(read[1].account), Bytes(entries_[1].account));
}

// A journal cut anywhere, or with any byte changed, is not complete.
TEST_F(DepositJournalTest, RefusesADamagedJournal) {
  common::CommitJournal(entries_);
  const std::string whole = ReadFileBytes("DEPOSIT.JNL");
  std::vector<common::JournalEntry> read;
  for (std::size_t length = 0; length < whole.size(); ++length) {
    WriteFileBytes("DEPOSIT.JNL", whole.substr(0, length));
    EXPECT_FALSE(common::ReadJournal(read)) << length << " bytes";
  }
  // With blocks of 155 bytes, offsets 0 and 4 fall in the first block, 200 in the second, and 314
  // and 464 in the last. One flipped bit in any of them must be noticed.
  for (std::size_t at : {std::size_t{0}, std::size_t{4}, std::size_t{200}, std::size_t{155 * 2 + 4}, whole.size() - 1}) {
    std::string damaged = whole;
    damaged[at] ^= 1;
    WriteFileBytes("DEPOSIT.JNL", damaged);
    EXPECT_FALSE(common::ReadJournal(read)) << "byte " << at;
  }
  std::filesystem::remove("DEPOSIT.JNL");
  EXPECT_FALSE(common::ReadJournal(read));
}

// A journal is replayed as often as runs stop, with the same result each time.
TEST_F(DepositJournalTest, ReplaysACompleteJournalAndRetiresIt) {
  common::CommitJournal(entries_);
  WriteFileBytes("THEBANK.WRK", "Bob:30\r\nCy:7\r\n");
  // Applying by hand stands for a run that stopped after writing the records but before retiring
  // the journal. The entries hold whole records, not amounts to add, so the second pass leaves Bob
  // at 32 minutes.
  common::ApplyJournal(entries_);
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), expected_);
  EXPECT_TRUE(common::FinishPendingJournal());
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), expected_);
  EXPECT_FALSE(std::filesystem::exists("THEBANK.WRK"));
  EXPECT_FALSE(std::filesystem::exists("DEPOSIT.JNL"));
  EXPECT_FALSE(common::FinishPendingJournal());
}

// Without a complete journal nothing was written: the work file waits for the
// next posting run and only the stray temporary journal goes.
TEST_F(DepositJournalTest, LeavesTheWorkFileOfAnIncompleteJournal) {
  const std::string before = ReadFileBytes("DEPOSIT.DAT");
  WriteFileBytes("THEBANK.WRK", "Bob:30\r\n");
  // Only the temporary name exists here, so there is no journal to replay, whatever the temporary
  // file holds.
  WriteFileBytes("DEPOSIT.JN$", std::string(155, 'x'));
  EXPECT_FALSE(common::FinishPendingJournal());
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), before);
  EXPECT_TRUE(std::filesystem::exists("THEBANK.WRK"));
  EXPECT_FALSE(std::filesystem::exists("DEPOSIT.JN$"));
}

}  // namespace
