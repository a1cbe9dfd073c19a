#include "editor/account_writes.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/accounts_support.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

using accounts_testing::DoorAccount;
using accounts_testing::BytesOf;
using accounts_testing::WriteAccounts;

door::AccountRecord RecordAt(int n) {
  door::AccountRecord record;
  std::string bytes = ReadFileBytes("DEPOSIT.DAT").substr(n * sizeof record, sizeof record);
  std::memcpy(&record, bytes.data(), sizeof record);
  return record;
}

// The sysop raised the balance by 50 and changed Allow Rob while a posting
// added 30 and the door changed a value of its own: all four changes stay.
TEST(MergeEditsTest, KeepsWhatOthersChangedMeanwhile) {
  door::AccountRecord original = DoorAccount("Ann", 100, 7);
  door::AccountRecord edited = original;
  edited.TimeBalance.Set(150);
  edited.AllowRob = 1;
  door::AccountRecord current = original;
  current.TimeBalance.Set(130);
  current.DoorValue.Set(99);
  door::AccountRecord merged = editor::MergeEdits(original, edited, current);
  EXPECT_EQ(merged.TimeBalance.Get(), 180);
  EXPECT_EQ(merged.KByteBalance.Get(), 7);
  EXPECT_EQ(merged.AllowRob, 1);
  EXPECT_EQ(merged.DoorValue.Get(), 99);
  EXPECT_EQ(BytesOf(editor::MergeEdits(original, edited, original)), BytesOf(edited));
}

// Every byte of the record belongs to a field the merge knows: a change of
// any one byte by the sysop alone is saved, a change by another program alone
// is kept, and the KByte balance moves by its delta as the time balance does,
// wrapping in 32 bits.
TEST(MergeEditsTest, EveryByteIsMerged) {
  const door::AccountRecord original = DoorAccount("Ann", 100, 7);
  for (std::size_t at = 0; at < sizeof original; ++at) {
    door::AccountRecord changed = original;
    reinterpret_cast<unsigned char*>(&changed)[at] ^= 0x5A;
    ASSERT_EQ(BytesOf(editor::MergeEdits(original, changed, original)), BytesOf(changed)) << at;
    ASSERT_EQ(BytesOf(editor::MergeEdits(original, original, changed)), BytesOf(changed)) << at;
  }
  door::AccountRecord edited = original;
  edited.KByteBalance.Set(-3);
  door::AccountRecord current = original;
  current.KByteBalance.Set(2147483647);
  EXPECT_EQ(editor::MergeEdits(original, edited, current).KByteBalance.Get(), 2147483647 - 10);
  current.KByteBalance.Set(-2147483647 - 1);
  EXPECT_EQ(editor::MergeEdits(original, edited, current).KByteBalance.Get(), 2147483647 - 9);
}

// Edit's save finds the account again wherever the file has put it.
TEST(SaveAccountTest, FindsTheAccountAgain) {
  struct Case {
    const char* what;
    std::string file_now;  // DEPOSIT.DAT when the sysop saves
    int saved_at;
  };
  const door::AccountRecord ann = DoorAccount("Ann", 1), bob = DoorAccount("Bob", 2), cy = DoorAccount("Cy", 3);
  const Case cases[] = {
      {"in place", BytesOf(ann) + BytesOf(bob) + BytesOf(cy), 1},
      {"moved by a rewrite", BytesOf(bob) + BytesOf(cy), 0},
      {"removed meanwhile: appended", BytesOf(ann) + BytesOf(cy), 2},
  };
  for (const Case& c : cases) {
    testing_support::ScratchDir dir;
    WriteFileBytes("DEPOSIT.DAT", c.file_now);
    door::AccountRecord edited = bob;
    edited.KByteBalance.Set(40);
    editor::SaveAccount(1, bob, edited, nullptr);
    EXPECT_EQ(BytesOf(RecordAt(c.saved_at)), BytesOf(edited)) << c.what;
    EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT").size(),
              c.file_now.size() + (c.saved_at * sizeof bob == c.file_now.size() ? sizeof bob : 0))
        << c.what;
  }
}

TEST(AppendNewAccountTest, AppendsAtTheCountOfTheFileAsItStands) {
  testing_support::ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", BytesOf(DoorAccount("John Smith", 5)) + "piece");
  door::AccountRecord appended;
  EXPECT_EQ(editor::AppendNewAccount("JOHN SMITH", nullptr, appended), -1);
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT").size(), sizeof appended + 5);
  EXPECT_EQ(editor::AppendNewAccount("MARY ANN", nullptr, appended), 1);
  EXPECT_EQ(appended.Name.Get(), "Mary Ann");
  EXPECT_EQ(BytesOf(RecordAt(1)), BytesOf(appended));
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT").size(), 2 * sizeof appended);

  // A board large enough that the test for a duplicate is shared out among
  // threads, on the descriptor that holds the lease.
  std::vector<door::AccountRecord> board;
  for (int i = 0; i < 40000; ++i) board.push_back(DoorAccount("Caller " + std::to_string(i)));
  board.push_back(DoorAccount("Last Caller"));
  WriteAccounts(board);
  EXPECT_EQ(editor::AppendNewAccount("LAST CALLER", nullptr, appended), -1);
  EXPECT_EQ(editor::AppendNewAccount("LAST CALLERS", nullptr, appended), 40001);
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT").size(), 40002 * sizeof appended);
}

}  // namespace
