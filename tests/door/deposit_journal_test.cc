#include "door/deposit_journal.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/byte_file.h"
#include "common/dos_path.h"
#include "common/record_file.h"

#include "door/writer_lock.h"
#include "support/accounts_support.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using accounts_testing::BytesOf;
using accounts_testing::DoorAccount;
using testing_support::WriteFileBytes;

std::int64_t WorkSize() {
  return std::filesystem::exists("THEBANK.WRK") ? static_cast<std::int64_t>(std::filesystem::file_size("THEBANK.WRK")) : 0;
}

// A pending journal finished as the next writer finishes it.
bool FinishPending() {
  door::WriterLock lock;
  return door::FinishPendingJournal(lock);
}

// Finished as a replay finishes it: the work file opened once.
void Finish(door::Journal& journal) {
  std::optional<common::ByteFile> work;
  if (common::FileExists(door::kPostingWorkName)) work = common::ByteFile::Open(door::kPostingWorkName);
  door::FinishJournal(journal, work ? &*work : nullptr);
}

door::JournalEntry Entry(std::int32_t record, const door::AccountRecord& account) {
  door::JournalEntry entry;
  entry.record.Set(record);
  entry.account = account;
  return entry;
}

door::BalanceEntry Balance(std::int32_t record, std::int32_t balance) {
  door::BalanceEntry entry;
  entry.record.Set(record);
  entry.balance.Set(balance);
  return entry;
}

std::string EntryBytes(const door::JournalEntry& entry) {
  return std::string(reinterpret_cast<const char*>(&entry), sizeof entry);
}

class DepositJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes("DEPOSIT.DAT", BytesOf(DoorAccount("Ann", 1)) + BytesOf(DoorAccount("Bob", 2)));
    journal_.balances = {Balance(1, 32)};
    journal_.entries = {Entry(2, DoorAccount("Cy", 7))};
    journal_.appended_from = 2;
    journal_.consumed = 14;
    expected_ = BytesOf(DoorAccount("Ann", 1)) + BytesOf(DoorAccount("Bob", 32)) + BytesOf(DoorAccount("Cy", 7));
  }
  testing_support::ScratchDir dir_;
  door::Journal journal_;
  std::string expected_;
};

TEST_F(DepositJournalTest, CommitsWholeAndReadsBack) {
  door::CommitJournal(journal_);
  EXPECT_FALSE(std::filesystem::exists("DEPOSIT.JN$"));
  EXPECT_EQ(std::filesystem::file_size("DEPOSIT.JNL"), 8u + 2 * 155);
  door::Journal read;
  ASSERT_TRUE(door::ReadJournal(read, WorkSize()));
  ASSERT_EQ(read.balances.size(), 1u);
  EXPECT_EQ(read.balances[0].record.Get(), 1);
  EXPECT_EQ(read.balances[0].balance.Get(), 32);
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(EntryBytes(read.entries[0]), EntryBytes(journal_.entries[0]));
  EXPECT_EQ(read.appended_from, 2);
  EXPECT_EQ(read.consumed, 14);
}

// A journal cut anywhere, or with any byte changed, is not complete.
TEST_F(DepositJournalTest, RefusesADamagedJournal) {
  door::CommitJournal(journal_);
  const std::string whole = ReadFileBytes("DEPOSIT.JNL");
  door::Journal read;
  for (std::size_t length = 0; length < whole.size(); ++length) {
    WriteFileBytes("DEPOSIT.JNL", whole.substr(0, length));
    EXPECT_FALSE(door::ReadJournal(read, WorkSize())) << length << " bytes";
  }
  for (std::size_t at = 0; at < whole.size(); ++at) {
    std::string damaged = whole;
    damaged[at] ^= 0x10;
    WriteFileBytes("DEPOSIT.JNL", damaged);
    ASSERT_FALSE(door::ReadJournal(read, WorkSize())) << "byte " << at;
  }
  std::filesystem::remove("DEPOSIT.JNL");
  EXPECT_FALSE(door::ReadJournal(read, WorkSize()));
}

// Journals whose checksum is right but whose fields cannot be: each is
// incomplete, and taking the writer lock over one only removes it.
TEST_F(DepositJournalTest, RefusesFieldsThatDoNotFitTheFiles) {
  const door::AccountRecord any = DoorAccount("Any", 1);
  struct Case {
    const char* what;
    std::vector<door::JournalEntry> entries;
    std::int32_t appended_from;
    std::int64_t consumed;
    door::Journal::HandBack hand_back = {};
    std::vector<door::BalanceEntry> balances = {};
  } cases[] = {
      {"a negative consumed count", {Entry(2, any)}, 2, -1},
      {"the lowest consumed count", {Entry(2, any)}, 2, INT64_MIN},
      {"a negative record number", {Entry(-2, any)}, 2, 0},
      {"records out of order", {Entry(3, any), Entry(2, any)}, 2, 0},
      {"a record twice", {Entry(2, any), Entry(2, any)}, 2, 0},
      {"a new account behind the file", {Entry(5, any)}, 9, 0},
      {"a new account in place", {Entry(1, any)}, 2, 0},
      {"appended records with a gap", {Entry(2, any), Entry(4, any)}, 2, 0},
      {"appended records not from their start", {Entry(3, any)}, 2, 0},
      {"a negative start of the appended records", {Entry(-1, any)}, -1, 0},
      {"more new accounts than the files can hold", std::vector<door::JournalEntry>(20, Entry(0, any)), 2, 0},
      {"a hand-back before the start of THEBANK.EXT", {Entry(2, any)}, 2, 0, {-1, 0, 1}},
      {"a hand-back of negative length", {Entry(2, any)}, 2, 0, {0, 0, INT64_MIN}},
      {"balances out of order", {}, 2, 0, {}, {Balance(1, 5), Balance(0, 5)}},
      {"a balance twice", {}, 2, 0, {}, {Balance(1, 5), Balance(1, 6)}},
      {"a negative balance record", {}, 2, 0, {}, {Balance(-1, 5)}},
      {"a balance behind the file", {}, 9, 0, {}, {Balance(4, 5)}},
      {"a balance of an appended record", {Entry(2, any)}, 2, 0, {}, {Balance(2, 5)}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what).starts_with("more"))
      for (std::size_t i = 0; i < c.entries.size(); ++i) c.entries[i].record.Set(static_cast<std::int32_t>(i) + 2);
    door::Journal forged;
    forged.entries = c.entries;
    forged.balances = c.balances;
    forged.appended_from = c.appended_from;
    forged.consumed = c.consumed;
    forged.hand_back = c.hand_back;
    door::CommitJournal(forged);
    WriteFileBytes("THEBANK.WRK", "Bob:30\r\n");
    door::Journal read;
    EXPECT_FALSE(door::ReadJournal(read, WorkSize()));
    EXPECT_FALSE(FinishPending());
    EXPECT_FALSE(std::filesystem::exists("DEPOSIT.JNL"));
    EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), BytesOf(DoorAccount("Ann", 1)) + BytesOf(DoorAccount("Bob", 2)));
    EXPECT_EQ(ReadFileBytes("THEBANK.WRK"), "Bob:30\r\n");
  }
}

// Junk of any size is refused by its trailer and size alone: a 3 GB file
// (sparse, so the test costs nothing) is not read.
TEST_F(DepositJournalTest, RefusesLargeJunkWithoutReadingIt) {
  for (std::int64_t size : {std::int64_t{155} * 20'000'000, std::int64_t{3} << 30}) {
    SCOPED_TRACE(size);
    WriteFileBytes("DEPOSIT.JNL", "");
    ASSERT_EQ(truncate("DEPOSIT.JNL", size), 0);
    door::Journal read;
    EXPECT_FALSE(door::ReadJournal(read, WorkSize()));
    EXPECT_TRUE(read.entries.empty());
  }
}

// A journal is replayed as often as runs stop, with the same result each time;
// lines added to the claimed file behind the consumed bytes go back to
// THEBANK.EXT once.
TEST_F(DepositJournalTest, ReplaysACompleteJournalAndRetiresIt) {
  door::CommitJournal(journal_);
  WriteFileBytes("THEBANK.WRK", "Bob:30\r\nCy:7\r\nDee:1\r\n");
  WriteFileBytes("THEBANK.EXT", "Eve:2\r\n");
  door::Journal copy = journal_;
  door::ApplyJournal(copy);
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), expected_);
  EXPECT_TRUE(FinishPending());
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), expected_);
  EXPECT_FALSE(std::filesystem::exists("THEBANK.WRK"));
  EXPECT_FALSE(std::filesystem::exists("DEPOSIT.JNL"));
  EXPECT_EQ(ReadFileBytes("THEBANK.EXT"), "Eve:2\r\nDee:1\r\n");
  EXPECT_FALSE(FinishPending());
}

// The layout byte for byte: Bob's balance 32, Cy 7 appended, 14 bytes of
// the work file taken and a hand-back of "Dee:1\r\n" recorded, as a stopped
// run leaves it, whether its appended account was written or not. The
// replay finds the hand-back written and hands nothing back twice.
TEST_F(DepositJournalTest, ReplaysTheLayoutItWrites) {
  const char* const trailer =
      "ffffffff4445504f5349542e444154207265646f206a6f75726e616c2c2062616c616e6365730000000000000100000002000000"
      "0e00000000000000d5ae4e575e95d01a07000000000000000e000000000000000700000000000000010000000000000000000000"
      "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000";
  std::string journal = std::string("\x01\0\0\0\x20\0\0\0", 8) + EntryBytes(Entry(2, DoorAccount("Cy", 7)));
  for (const char* at = trailer; *at != '\0'; at += 2)
    journal += static_cast<char>(std::stoi(std::string(at, 2), nullptr, 16));
  door::Journal written = journal_;
  written.hand_back = {7, 14, 7};
  door::CommitJournal(written);
  EXPECT_TRUE(ReadFileBytes("DEPOSIT.JNL") == journal);
  for (bool appended : {false, true}) {
    SCOPED_TRACE(appended ? "appended account written" : "appended account not written");
    WriteFileBytes("DEPOSIT.DAT", appended ? expected_ : BytesOf(DoorAccount("Ann", 1)) + BytesOf(DoorAccount("Bob", 2)));
    WriteFileBytes("DEPOSIT.JNL", journal);
    WriteFileBytes("THEBANK.WRK", "Bob:30\r\nCy:7\r\nDee:1\r\n");
    WriteFileBytes("THEBANK.EXT", "Eve:2\r\nDee:1\r\n");
    EXPECT_TRUE(FinishPending());
    EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), expected_);
    EXPECT_EQ(ReadFileBytes("THEBANK.EXT"), "Eve:2\r\nDee:1\r\n");
    EXPECT_FALSE(std::filesystem::exists("DEPOSIT.JNL"));
    EXPECT_FALSE(std::filesystem::exists("THEBANK.WRK"));
  }
}

// A balance entry puts the four bytes of TimeBalance in place and nothing
// else: what the door changed in the record since the run read it (between
// a stopped run and its replay) stays.
TEST_F(DepositJournalTest, ABalanceChangesTimeBalanceOnly) {
  door::AccountRecord bob = DoorAccount("Bob", 2, 900);
  bob.DoorValue.Set(77);
  WriteFileBytes("DEPOSIT.DAT", BytesOf(DoorAccount("Ann", 1)) + BytesOf(bob));
  door::CommitJournal(journal_);
  ASSERT_TRUE(FinishPending());
  bob.TimeBalance.Set(32);
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), BytesOf(DoorAccount("Ann", 1)) + BytesOf(bob) + BytesOf(DoorAccount("Cy", 7)));
}

// The door may append accounts between the run's read and its write, or
// between a stopped run and its replay: the run's new accounts go behind
// them, and the journal is made again with their new place first.
TEST_F(DepositJournalTest, NewAccountsGoAtTheEndAsTheFileStands) {
  const std::string dee = BytesOf(DoorAccount("Dee", 4));
  struct Case {
    const char* what;
    std::string before;  // DEPOSIT.DAT when the journal is applied
    std::string after;
  } cases[] = {
      {"the door appended one", BytesOf(DoorAccount("Ann", 1)) + BytesOf(DoorAccount("Bob", 2)) + dee,
       BytesOf(DoorAccount("Ann", 1)) + BytesOf(DoorAccount("Bob", 32)) + dee + BytesOf(DoorAccount("Cy", 7))},
      {"the door appended behind the run's own", expected_ + dee, expected_ + dee},
      {"a trailing piece is no record", BytesOf(DoorAccount("Ann", 1)) + BytesOf(DoorAccount("Bob", 2)) + "piece",
       expected_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes("DEPOSIT.DAT", c.before);
    door::CommitJournal(journal_);
    door::Journal read;
    ASSERT_TRUE(door::ReadJournal(read, WorkSize()));
    door::ApplyJournal(read);
    EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), c.after);
    // The journal on disk says where they went: a second replay writes the
    // same bytes.
    ASSERT_TRUE(FinishPending());
    EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), c.after);
  }
}

// The balances go back in runs of records, read, patched and written: in
// dense runs, runs over short gaps, balances too far apart to share a run,
// runs longer than the most one write takes, the first and the last record,
// exactly the journal's TimeBalances change.
TEST_F(DepositJournalTest, WritesEveryBalanceWhereverItLies) {
  struct Case {
    const char* what;
    std::int32_t records;
    std::int32_t every;  // every n-th record changes, the last one included
  } cases[] = {
      {"one in a hundred", 100, 100},
      {"every record", 100, 1},
      {"every second", 100, 2},
      {"one in sixty, a page apart", 1000, 60},
      {"one in a thousand, each a run of its own", 5000, 1000},
      {"every twentieth over many runs", 230000, 20},
      {"every record over many runs", 20000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string before, after;
    door::Journal journal;
    journal.appended_from = c.records;
    door::AccountRecord record = DoorAccount("Caller");
    for (std::int32_t i = 0; i < c.records; ++i) {
      record.TimeBalance.Set(i);
      record.KByteBalance.Set(i);
      before += BytesOf(record);
      if ((c.records - 1 - i) % c.every == 0) {
        record.TimeBalance.Set(-i);
        journal.balances.push_back(Balance(i, -i));
      }
      after += BytesOf(record);
    }
    WriteFileBytes("DEPOSIT.DAT", before);
    door::ApplyJournal(journal);
    EXPECT_TRUE(ReadFileBytes("DEPOSIT.DAT") == after);
  }
}

// Stopped after the hand-back, before the work file went: finishing again
// hands nothing back twice.
TEST_F(DepositJournalTest, HandsBackOnce) {
  door::CommitJournal(journal_);
  WriteFileBytes("THEBANK.WRK", "Bob:30\r\nCy:7\r\nDee:1\r\n");
  door::Journal copy = journal_;
  Finish(copy);
  WriteFileBytes("THEBANK.WRK", "Bob:30\r\nCy:7\r\n");
  door::CommitJournal(journal_);
  EXPECT_TRUE(FinishPending());
  EXPECT_EQ(ReadFileBytes("THEBANK.EXT"), "Dee:1\r\n");
}

// Stopped after the hand-back was recorded, before, while or after it was
// written: the replay hands back what THEBANK.EXT lacks of it, and what came
// since, once.
TEST_F(DepositJournalTest, AStoppedHandBackIsFinishedOnce) {
  const std::string claimed = "Bob:30\r\nCy:7\r\n";
  struct Case {
    const char* what;
    std::string work_tail;  // behind the consumed bytes
    std::string postings;   // THEBANK.EXT at the replay
    std::string after;
  } cases[] = {
      {"not written", "Dee:1\r\n", "Eve:2\r\n", "Eve:2\r\nDee:1\r\n"},
      {"written in part", "Dee:1\r\n", "Eve:2\r\nDe", "Eve:2\r\nDee:1\r\n"},
      {"written whole", "Dee:1\r\n", "Eve:2\r\nDee:1\r\n", "Eve:2\r\nDee:1\r\n"},
      {"written, then more on both sides", "Dee:1\r\nGil:4\r\n", "Eve:2\r\nDee:1\r\nFay:3\r\n",
       "Eve:2\r\nDee:1\r\nFay:3\r\nGil:4\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    door::Journal journal = journal_;
    journal.hand_back = {7, 14, 7};  // "Dee:1\r\n" behind "Eve:2\r\n"
    door::CommitJournal(journal);
    WriteFileBytes("THEBANK.WRK", claimed + c.work_tail);
    WriteFileBytes("THEBANK.EXT", c.postings);
    door::Journal read;
    ASSERT_TRUE(door::ReadJournal(read, WorkSize()));
    EXPECT_EQ(read.hand_back.work_from, 14);
    EXPECT_TRUE(FinishPending());
    EXPECT_EQ(ReadFileBytes("THEBANK.EXT"), c.after);
    EXPECT_FALSE(std::filesystem::exists("THEBANK.WRK"));
  }
}

// A work file past 2 GiB (sparse here) is handed back from its 64-bit
// offset, in pieces.
TEST_F(DepositJournalTest, HandsBackBehindAHugeWorkFile) {
  const std::int64_t consumed = (std::int64_t{5} << 30) / 2;
  journal_.consumed = consumed;
  door::CommitJournal(journal_);
  WriteFileBytes("THEBANK.WRK", "");
  ASSERT_EQ(truncate("THEBANK.WRK", consumed), 0);
  {
    std::ofstream work("THEBANK.WRK", std::ios::binary | std::ios::app);
    work << "Dee:1\r\n";
  }
  EXPECT_TRUE(FinishPending());
  EXPECT_EQ(ReadFileBytes("THEBANK.EXT"), "Dee:1\r\n");
  EXPECT_FALSE(std::filesystem::exists("THEBANK.WRK"));
}

// Without a complete journal nothing was written: the work file waits for the
// next posting run and only the stray temporary journal goes.
TEST_F(DepositJournalTest, LeavesTheWorkFileOfAnIncompleteJournal) {
  const std::string before = ReadFileBytes("DEPOSIT.DAT");
  WriteFileBytes("THEBANK.WRK", "Bob:30\r\n");
  WriteFileBytes("DEPOSIT.JN$", std::string(155, 'x'));
  EXPECT_FALSE(FinishPending());
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), before);
  EXPECT_TRUE(std::filesystem::exists("THEBANK.WRK"));
  EXPECT_FALSE(std::filesystem::exists("DEPOSIT.JN$"));
}

}  // namespace
