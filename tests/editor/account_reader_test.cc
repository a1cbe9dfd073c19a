#include "editor/account_search.h"

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/accounts_support.h"
#include "support/test_support.h"

namespace editor {
namespace {

using accounts_testing::BytesOf;
using accounts_testing::DoorAccount;
using accounts_testing::WriteAccounts;

// Over a file of several runs of records: every record once, in order, with
// its number; after a release, the next record as the file stands then; the
// count taken at the start, or the end of a file cut meanwhile, ends it.
TEST(AccountReaderTest, WalksEveryRecordAndRereadsAfterARelease) {
  testing_support::ScratchDir dir;
  std::vector<door::AccountRecord> board;
  for (int i = 0; i < 1300; ++i) board.push_back(DoorAccount("Caller " + std::to_string(i), i));
  WriteAccounts(board);

  AccountReader reader;
  std::vector<door::AccountRecord> changed = board;
  changed[600] = DoorAccount("Changed Meanwhile");
  changed.push_back(DoorAccount("Appended Meanwhile"));
  for (std::int32_t n = 0; n < 1300; ++n) {
    const door::AccountRecord* record = reader.Next();
    ASSERT_NE(record, nullptr) << n;
    ASSERT_EQ(reader.Number(), n);
    ASSERT_EQ(BytesOf(*record), BytesOf(n > 599 ? changed[n] : board[n])) << n;
    if (n == 599) {
      reader.Release();  // a question to the sysop: the file changes meanwhile
      WriteAccounts(changed);
    }
  }
  EXPECT_EQ(reader.Next(), nullptr) << "the count taken at the start ends the walk";

  AccountReader cut;
  for (int n = 0; n < 10; ++n) ASSERT_NE(cut.Next(), nullptr);
  cut.Release();
  WriteAccounts({board.begin(), board.begin() + 12});
  EXPECT_NE(cut.Next(), nullptr);
  EXPECT_NE(cut.Next(), nullptr);
  EXPECT_EQ(cut.Next(), nullptr) << "a file cut meanwhile ends the walk at its end";
}

// A key's matches over a file of more than one mapped window, as a test of
// every record finds them; a file cut under the walk is error 100, not the
// end of the program.
TEST(AccountReaderTest, FindsTheMatchesAcrossWindowsAndReportsACut) {
  testing_support::ScratchDir dir;
  std::vector<door::AccountRecord> board;
  std::vector<std::int32_t> expected;
  for (std::int32_t i = 0; i < 230000; ++i) {
    const bool match = i % 9973 == 0 || i == 107999 || i == 108000 || i == 229999;
    if (match) expected.push_back(i);
    board.push_back(DoorAccount((match ? "Wanted " : "Caller ") + std::to_string(i), 1));
  }
  WriteAccounts(board);
  const std::string key = door::SearchKey("wanted");
  AccountReader reader;
  std::vector<std::int32_t> found;
  while (const door::AccountRecord* record = reader.NextMatch(door::MatchesSearchKey, key)) {
    ASSERT_EQ(BytesOf(*record), BytesOf(board[reader.Number()]));
    found.push_back(reader.Number());
    if (found.size() == 3) reader.Release();  // a question between two matches
  }
  EXPECT_EQ(found, expected);

  AccountReader cut;
  ASSERT_NE(cut.Next(), nullptr);
  ASSERT_EQ(truncate(door::kAccountFileName, 0), 0);
  EXPECT_EQ(testing_support::ErrorCodeOf([&] {
              while (cut.Next() != nullptr) {
              }
            }),
            100);
}

}  // namespace
}  // namespace editor
