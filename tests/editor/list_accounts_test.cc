/*
 * Runs the account listing on a scripted terminal: it asks for a piece of a name, prints a line
 * for each match and pauses as the list grows and once at the end. The accounts must be written
 * and the keys queued before the call, since it returns only after the final pause. Line contents
 * are read from the screen as left behind, while the pauses are read from the frames recorded at
 * the waits for a key.
 */
#include <gtest/gtest.h>

#include "door/account.h"
#include "common/text.h"
#include "console/keys.h"
#include "support/accounts_support.h"
#include "editor/list_accounts.h"

namespace editor {
namespace {

using door::AccountRecord;
using accounts_testing::BytesOf;
using accounts_testing::DoorAccount;
using accounts_testing::ReadAccounts;
using accounts_testing::WriteAccounts;

// ScreenTest brings the terminal, the console and Row; it is no test fixture itself, so the paging
// test can also create it as a plain object.
class ListAccountsTest : public ::testing::Test, public accounts_testing::ScreenTest {};

TEST_F(ListAccountsTest, LinesShowNameDotsAndBalances) {
  // Names are filled with dots to 40 characters, and numbers take at least five places after a
  // space; longer ones push the rest of the line to the right.
  std::vector<door::AccountRecord> accounts = {
      DoorAccount("John Smith", 120, 5000),
      DoorAccount(std::string(35, 'A'), -5, 0),
      DoorAccount("", 123456, -77),
      DoorAccount("Mary Smithers", 2147483647, -2147483647 - 1),
  };
  WriteAccounts(accounts);
  term.Type("\r ");
  ListAccounts(con);
  EXPECT_EQ(Row(1), "Name of account(s) to list: (ENTER=ALL):");
  EXPECT_EQ(Row(2), "John Smith.............................. Time:   120  KBytes:  5000");
  EXPECT_EQ(Row(3), std::string(35, 'A') + "..... Time:    -5  KBytes:     0");
  EXPECT_EQ(Row(4), std::string(40, '.') + " Time: 123456  KBytes:   -77");
  EXPECT_EQ(Row(5), "Mary Smithers........................... Time: 2147483647  KBytes: -2147483648");
  EXPECT_EQ(Row(6), "Press any key...");
  EXPECT_EQ(con.screen().At(1, 2).fg, 11);
  // Column 67 is the last character of John Smith's line, so the colour is checked up to its end.
  EXPECT_EQ(con.screen().At(67, 2).bg, 1);
  EXPECT_EQ(con.screen().At(1, 6).fg, 11);
  EXPECT_EQ(term.KeysLeft(), 0u);
  EXPECT_EQ(BytesOf(ReadAccounts()), BytesOf(accounts));
}

TEST_F(ListAccountsTest, ATypedPieceListsTheMatchingAccounts) {
  WriteAccounts({DoorAccount("John Smith"), DoorAccount("Sysop"), DoorAccount("Mary Smithers")});
  // The blanks around the piece are dropped and case is ignored, so it finds both Smith and
  // Smithers.
  term.Type("  SMI \r ");
  ListAccounts(con);
  EXPECT_EQ(Row(2).substr(0, 13), "John Smith...");
  EXPECT_EQ(Row(3).substr(0, 13), "Mary Smithers");
  EXPECT_EQ(Row(4), "Press any key...");
}

TEST_F(ListAccountsTest, BesideALowerCaseCopyListsTheFileOfTheOtherScreens) {
  WriteAccounts({DoorAccount("Sysop", 1, 2)});
  // Where file names are case-sensitive this is a second file, written later; its account must not
  // appear.
  WriteAccounts({DoorAccount("Copy Only")}, "deposit.dat");
  term.Type("\r ");
  ListAccounts(con);
  EXPECT_EQ(Row(2).substr(0, 5), "Sysop");
  EXPECT_EQ(Row(3), "Press any key...");
}

// The accounts listed before each "Press any key...", the final one included.
std::vector<int> Pages(const std::vector<console::Screen>& frames) {
  // Each frame after the prompt is presented at a pause: the listed line
  // just above "Press any key..." tells how far the list has come.
  std::vector<int> pages;
  // Frame 0 is the prompt, provided that it was answered with a single key, as Enter alone does.
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const console::Screen& s = frames[i];
    // The cursor already stands on the line below the pause text.
    int row = s.CursorY() - 1;
    EXPECT_EQ(accounts_testing::ScreenTest::Row(s, row), "Press any key...");
    std::string above = accounts_testing::ScreenTest::Row(s, row - 1);
    // The number is read as exactly three digits after the eight characters of "Account ", which
    // is why the caller numbers from 101. Another pause or the prompt above gives 0.
    pages.push_back(above.rfind("Account ", 0) == 0 ? std::stoi(above.substr(8, 3)) : 0);
  }
  return pages;
}

TEST_F(ListAccountsTest, PausesAfterThe19thAccountAndThenEvery20) {
  struct Case {
    int accounts;
    std::vector<int> pages;  // 0: "Press any key..." right after another one
  } cases[] = {
      {0, {0}},  {18, {18}},  {19, {19, 0}},  {20, {19, 20}},
      {39, {19, 39, 0}},  {45, {19, 39, 45}},
  };
  // With 45 accounts the pauses come after 19, 39 and 45. With 39 the final pause directly follows
  // the one after account 39, hence the 0.
  for (const Case& c : cases) {
    // A new terminal for each case, so that frames of earlier cases are not counted.
    accounts_testing::ScreenTest t;
    std::vector<door::AccountRecord> accounts;
    for (int n = 1; n <= c.accounts; ++n)
      accounts.push_back(DoorAccount("Account " + common::DecimalText(n + 100)));
    WriteAccounts(accounts);
    t.term.Type("\r");
    for (std::size_t p = 0; p < c.pages.size(); ++p) t.term.Type(" ");
    ListAccounts(t.con);
    EXPECT_EQ(t.term.KeysLeft(), 0u) << c.accounts;
    std::vector<int> pages = Pages(t.term.Frames());
    for (int& p : pages) if (p > 0) p -= 100;
    EXPECT_EQ(pages, c.pages) << c.accounts;
  }
}

TEST_F(ListAccountsTest, APauseTakesAnExtendedKeyWhole) {
  // Nineteen accounts give two pauses in a row, one for each arrow key; a pause that took only
  // half of a key would leave the rest for the next.
  std::vector<door::AccountRecord> accounts(19, DoorAccount("Same"));
  WriteAccounts(accounts);
  term.Type({"\r", console::keys::kDown, console::keys::kUp});
  ListAccounts(con);
  EXPECT_EQ(term.KeysLeft(), 0u);
  EXPECT_EQ(term.Frames().size(), 3u);  // the prompt and two pauses
}

}  // namespace
}  // namespace editor
