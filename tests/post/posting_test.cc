/*
 * Checks how one posting line is parsed, and how PostingBook gathers many postings into one
 * journal for DEPOSIT.DAT. The parsing test is a plain table. The book tests keep to a fixed order
 * of calls: names are added, the accounts are read, each posting is found by name and posted, then
 * the changes are taken out as a journal and applied to the open file. The larger test runs a
 * simple linear search over a vector beside the book and compares both after each posting, in the
 * journal and in the final file.
 */
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/account.h"
#include "common/date.h"
#include "common/error.h"
#include "common/record_file.h"
#include "common/text.h"
#include "door/deposit_journal.h"
#include "post/posting_book.h"
#include "post/posting_line.h"
#include "support/accounts_support.h"
#include "support/test_support.h"

namespace post {
namespace {

using Kind = PostingLine::Kind;

// The name as written: the account is found by its ProperText.
TEST(PostingLineTest, Cases) {
  struct Case {
    std::string line;
    Kind kind;
    std::string name;
    // Text that is not a whole number gives 0, yet the line stays a posting: "ten", "30 minutes"
    // and a trailing tab all do so, while "$1E" is read as hexadecimal 30.
    std::int32_t amount;
  } cases[] = {
      {"John Smith:30", Kind::kPosting, "John Smith", 30},
      {"  mary ann: -15 ", Kind::kPosting, "mary ann", -15},
      {"JOHN SMITH:-45", Kind::kPosting, "JOHN SMITH", -45},
      {"John Smith :30", Kind::kPosting, "John Smith ", 30},
      {"John  Smith:1", Kind::kPosting, "John  Smith", 1},
      {"John Smith:ten", Kind::kPosting, "John Smith", 0},
      {"John Smith:", Kind::kPosting, "John Smith", 0},
      {"John Smith:30 minutes", Kind::kPosting, "John Smith", 0},
      {"John Smith:+30", Kind::kPosting, "John Smith", 30},
      {"John Smith: 30 ", Kind::kPosting, "John Smith", 30},
      {"John Smith:$1E", Kind::kPosting, "John Smith", 30},
      {"John Smith:1:2", Kind::kPosting, "John Smith", 0},
      {"\tJohn:5\t", Kind::kPosting, "\tJohn", 0},
      {std::string(40, 'a') + ":7", Kind::kPosting, std::string(35, 'a'), 7},
      {"", Kind::kBlank, "", 0},
      {"    ", Kind::kBlank, "", 0},
      {"no colon", Kind::kNoName, "", 0},
      {":5", Kind::kNoName, "", 0},
      {"   : 5", Kind::kNoName, "", 0},
      {"\t:5", Kind::kPosting, "\t", 5},
  };
  for (const Case& c : cases) {
    PostingLine posting = ParsePostingLine(c.line);
    EXPECT_EQ(posting.kind, c.kind) << c.line;
    EXPECT_EQ(posting.name, c.name) << c.line;
    EXPECT_EQ(posting.amount, c.amount) << c.line;
  }
}

// The book against the search of the DOS program, which read the file from
// record 0 for every posting: on names with repeats, case variants, blanks
// and new names, both give the same records, byte for byte, the same created
// flags, and the same changes in record order.
TEST(PostingBookTest, SameResultsAsARescanForEveryPosting) {
  testing_support::ScratchDir dir;
  // The day stays pinned until the reset at the end, so the reference and the book get the same
  // answer if they ask for today.
  common::SetTodayForTesting(common::CalendarDate{1994, 3, 5});
  const std::vector<std::string> names = {"John Smith", "JOHN SMITH", "john smith ", "Mary Ann",
                                          "mary  ann",  "Sysop",      "SYSOP",       "Zed",
                                          "New One",    "new one",    "Other",       ""};
  // The fixed seed repeats the same names and amounts on each run, so a failing step number can be
  // reproduced.
  std::mt19937 random(7);
  std::vector<door::AccountRecord> reference;
  // Only the first eight names are drawn for the 40 stored records, which forces duplicates; the
  // last four can come in through postings alone.
  for (int i = 0; i < 40; ++i)
    reference.push_back(accounts_testing::DoorAccount(names[random() % 8], static_cast<std::int32_t>(random()), 0, i));
  std::vector<std::string> posted;
  std::vector<std::int32_t> amounts;
  for (int step = 0; step < 400; ++step) {
    posted.push_back(names[random() % names.size()]);  // as written
    amounts.push_back(static_cast<std::int32_t>(random()));
  }

  {
    // This copy takes the postings, while reference keeps the starting records and its size still
    // marks where new ones begin.
    std::vector<door::AccountRecord> expected = reference;
    accounts_testing::WriteAccounts(reference);
    PostingBook book;
    for (const std::string& name : posted) {
      // The view points into posted, which outlives the book.
      const std::string_view names[] = {name};
      book.AddNames(names);
    }
    auto find = [&book](std::string_view name) {
      std::int32_t account;
      book.Find({&name, 1}, &account);
      return account;
    };
    auto file = common::RecordFile<door::AccountRecord>::Open("DEPOSIT.DAT");
    book.ReadAccounts(file);
    EXPECT_EQ(find("Never Posted"), -1);
    // Sized for the worst case, in which each of the 400 postings adds a record to the 40 stored.
    std::vector<bool> changed(expected.size() + posted.size());
    for (std::size_t step = 0; step < posted.size(); ++step) {
      const std::string name = common::ProperText(posted[step]);
      // The rescan.
      std::size_t found = 0;
      while (found < expected.size() && !door::MatchesPostingKey(expected[found], name)) ++found;
      // The search ran off the end, so found already equals the index that the appended record
      // gets.
      bool created = found == expected.size();
      if (created) expected.push_back(door::InitNewAccount(name));
      // Taken only after the append, because push_back may move the records and leave an earlier
      // reference dangling.
      auto& record = expected[found];
      // Added as unsigned so that the sum wraps instead of overflowing a signed type: 2147483647
      // plus 1 becomes -2147483648. Random 32-bit balances and amounts make such wraps common.
      record.TimeBalance.Set(static_cast<std::int32_t>(static_cast<std::uint32_t>(record.TimeBalance.Get()) +
                                                       static_cast<std::uint32_t>(amounts[step])));
      changed[found] = true;

      const std::int32_t account = find(posted[step]);
      ASSERT_GE(account, 0) << step;
      ASSERT_EQ(book.Name(account), name) << step;
      ASSERT_EQ(book.Post(account, amounts[step]), created) << step;
    }
    // The changes: every record posted to, once, in record order, as the
    // rescan left it: the balance of a stored one, a new one whole.
    door::Journal journal = book.Changes(77);
    EXPECT_EQ(journal.consumed, 77);
    EXPECT_EQ(journal.appended_from, 40);
    std::size_t balance = 0, whole = 0;
    for (std::size_t number = 0; number < expected.size(); ++number) {
      // Skipped without moving either counter, so a journal entry for an untouched record would
      // show up as a wrong record number.
      if (!changed[number]) continue;
      if (number < reference.size()) {
        ASSERT_LT(balance, journal.balances.size());
        EXPECT_EQ(journal.balances[balance].record.Get(), static_cast<std::int32_t>(number));
        // The counter moves on in this second check, after both have looked at the same entry.
        EXPECT_EQ(journal.balances[balance++].balance.Get(), expected[number].TimeBalance.Get()) << number;
        continue;
      }
      ASSERT_LT(whole, journal.entries.size());
      EXPECT_EQ(journal.entries[whole].record.Get(), static_cast<std::int32_t>(number));
      EXPECT_EQ(std::memcmp(&journal.entries[whole++].account, &expected[number], sizeof expected[number]), 0)
          << number;
    }
    // With the checks in the loop, equal counts prove that the journal holds no extra entries at
    // its end.
    EXPECT_EQ(balance, journal.balances.size());
    EXPECT_EQ(whole, journal.entries.size());
    // Written, they make the file the rescan made.
    door::ApplyJournal(journal, file);
    file.Close();
    EXPECT_EQ(accounts_testing::BytesOf(accounts_testing::ReadAccounts()), accounts_testing::BytesOf(expected));
  }
  common::SetTodayForTesting(std::nullopt);
}

// A file cut after it was opened stops the read with error 100.
TEST(PostingBookTest, ACutFileIsAReadError) {
  testing_support::ScratchDir dir;
  {
    auto file = common::RecordFile<door::AccountRecord>::Create("DEPOSIT.DAT");
    for (int i = 0; i < 40; ++i) file.Write(accounts_testing::DoorAccount("Caller " + std::to_string(i)));
    file.Close();
  }
  auto file = common::RecordFile<door::AccountRecord>::Open("DEPOSIT.DAT");
  // The file is cut only once it is open, so record 39 vanishes after Open has seen all 40.
  std::filesystem::resize_file("DEPOSIT.DAT", 39 * sizeof(door::AccountRecord));
  PostingBook book;
  // This name sits in record 3, well before the cut, so finding it early must not hide the missing
  // last record.
  const std::string_view names[] = {"Caller 3"};
  book.AddNames(names);
  EXPECT_EQ(testing_support::ErrorCodeOf([&] { book.ReadAccounts(file); }), common::kDiskReadError);
  file.Close();
}

}  // namespace
}  // namespace post
