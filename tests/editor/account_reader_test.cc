#include "editor/account_search.h"

#include <unistd.h>

#include <algorithm>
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

// A key's matches over a large file, at the reader's own sizes, as a test of
// every record finds them; a file cut under the walk is error 100, not the
// end of the program.
TEST(AccountReaderTest, FindsTheMatchesOfALargeFileAndReportsACut) {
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

// Runs of at most 7 records, so that the 100 records of these files span
// many runs: a call reads 1 or 2 records first, and twice as many each time
// after.
WalkShape SmallRuns(std::int32_t first_run) {
  WalkShape shape;
  shape.first_run_records = first_run;
  shape.run_records = 7;
  return shape;
}

constexpr std::int32_t kSmallBoard = 100;

// A board whose accounts numbered in `matches` hold the key "WANTED".
std::vector<door::AccountRecord> WriteBoardMatching(const std::vector<std::int32_t>& matches) {
  std::vector<door::AccountRecord> board;
  for (std::int32_t i = 0; i < kSmallBoard; ++i) {
    const bool match = std::find(matches.begin(), matches.end(), i) != matches.end();
    board.push_back(DoorAccount((match ? "Wanted " : "Caller ") + std::to_string(i), i, 0, static_cast<unsigned>(i)));
  }
  WriteAccounts(board);
  return board;
}

// The walk in runs gives the matches a test of one record after the other
// gives, in file order, wherever the matches lie against the runs (every
// place in a run, the short last run, the rest of a run after a match), and
// whether or not the file is released between two of them.
TEST(AccountReaderTest, AWalkInRunsFindsWhatAWalkRecordByRecordFinds) {
  std::vector<std::vector<std::int32_t>> cases = {{}, {90, 30}};
  for (std::int32_t apart : {1, 3, 8, 15}) {
    std::vector<std::int32_t> every;
    for (std::int32_t i = 0; i < kSmallBoard; i += apart) every.push_back(i);
    cases.push_back(every);
  }
  for (std::int32_t m = 0; m < kSmallBoard; ++m) {
    cases.push_back({m});
    for (std::int32_t apart : {1, 8})
      if (m + apart < kSmallBoard) cases.push_back({m, m + apart});
  }
  const std::string key = door::SearchKey("wanted");
  testing_support::ScratchDir dir;
  for (const std::vector<std::int32_t>& matches : cases) {
    const std::vector<door::AccountRecord> board = WriteBoardMatching(matches);
    std::vector<std::int32_t> expected = matches;
    std::sort(expected.begin(), expected.end());
    std::string trace = "matches:";
    for (std::int32_t m : expected) trace += " " + std::to_string(m);
    for (std::int32_t first_run : {1, 2}) {
      for (bool release : {false, true}) {
        SCOPED_TRACE(trace + "; first run " + std::to_string(first_run) +
                     (release ? "; released after each match" : ""));
        AccountReader reader(SmallRuns(first_run));
        std::vector<std::int32_t> found;
        while (const door::AccountRecord* record = reader.NextMatch(door::MatchesSearchKey, key)) {
          ASSERT_EQ(BytesOf(*record), BytesOf(board[reader.Number()]));
          found.push_back(reader.Number());
          if (release) reader.Release();
        }
        ASSERT_EQ(found, expected);
        ASSERT_EQ(reader.NextMatch(door::MatchesSearchKey, key), nullptr) << "the end stays the end";
      }
    }
  }
}

// A file cut while the walk holds it open is error 100 where the walk
// reaches the run that holds the cut, after the matches before that run. A
// file cut while it is released ends the walk cleanly at its new end.
TEST(AccountReaderTest, ACutFileEndsTheWalk) {
  testing_support::ScratchDir dir;
  const std::string key = door::SearchKey("wanted");
  const std::int64_t cut_at = 57 * static_cast<std::int64_t>(sizeof(door::AccountRecord));
  WriteBoardMatching({0, 40, 55, 80});
  AccountReader held(SmallRuns(2));
  ASSERT_NE(held.NextMatch(door::MatchesSearchKey, key), nullptr);
  ASSERT_EQ(truncate(door::kAccountFileName, cut_at), 0);
  std::vector<std::int32_t> found;
  EXPECT_EQ(testing_support::ErrorCodeOf([&] {
              while (held.NextMatch(door::MatchesSearchKey, key) != nullptr) found.push_back(held.Number());
            }),
            100);
  // Runs of 2, 4 and 7 records from each match on: 55 is read in the run of
  // 49 to 55, the cut in the next.
  EXPECT_EQ(found, (std::vector<std::int32_t>{40, 55}));

  WriteBoardMatching({0, 55, 80});
  AccountReader released(SmallRuns(2));
  ASSERT_NE(released.NextMatch(door::MatchesSearchKey, key), nullptr);
  released.Release();
  ASSERT_EQ(truncate(door::kAccountFileName, cut_at), 0);
  ASSERT_NE(released.NextMatch(door::MatchesSearchKey, key), nullptr);
  EXPECT_EQ(released.Number(), 55);
  EXPECT_EQ(released.NextMatch(door::MatchesSearchKey, key), nullptr);
}

}  // namespace
}  // namespace editor
