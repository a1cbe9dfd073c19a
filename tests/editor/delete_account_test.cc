/*
 * The tests write an accounts file, queue a search text and the answers to the questions, run the
 * delete screen, and compare the records left in the file with the ones expected to stay. The
 * screen asks about the matches in file order until one is accepted, Q is pressed or the file
 * ends, so the letters after the Enter in a script answer successive matches. Other tests cover
 * the file itself: its spelling, a partial record at its end, the temporary file of the rewrite,
 * and a missing file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "door/account.h"
#include "common/error.h"
#include "console/keys.h"
#include "support/accounts_support.h"
#include "editor/delete_account.h"
#include "support/test_support.h"

namespace editor {
namespace {

using door::AccountRecord;
using console::keys::kF10;
using console::keys::kPgDn;
using accounts_testing::BytesOf;
using accounts_testing::DoorAccount;
using accounts_testing::Names;
using accounts_testing::ReadAccounts;
using accounts_testing::WriteAccounts;

class DeleteAccountTest : public ::testing::Test, public accounts_testing::ScreenTest {
 protected:
  void SetUp() override {
    // Kept as written, John Smith, Mary Smithers and Sysop in that order, so that tests can name
    // the survivors by index.
    accounts_ = accounts_testing::WriteSampleBoard();
  }
  std::vector<door::AccountRecord> accounts_;
};

TEST_F(DeleteAccountTest, RemovesTheAcceptedAccountOnly) {
  // "smi" is found inside both names whatever the case: "n" passes over John Smith and "y" takes
  // Mary Smithers.
  term.Type("smi\rny");
  DeleteAccount(con);
  EXPECT_EQ(BytesOf(ReadAccounts()), BytesOf({accounts_[0], accounts_[2]}));
  EXPECT_FALSE(std::filesystem::exists("tempdel$.dat"));
  EXPECT_EQ(Row(1), "Name of account to delete: Smi");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3), "Match found: John Smith.  Delete this account? (Y,N,Quit): n");
  EXPECT_EQ(Row(4), "Match found: Mary Smithers.  Delete this account? (Y,N,Quit): y");
  EXPECT_EQ(Row(5), "");
  EXPECT_EQ(Row(6), "Deleted.");
  EXPECT_EQ(con.screen().At(1, 6).fg, 14);
  EXPECT_EQ(con.screen().At(1, 6).bg, 1);
  // "Match found: " is 13 characters, so column 14 is the first letter of the name.
  EXPECT_EQ(con.screen().At(14, 3).fg, 12);
  EXPECT_EQ(term.Pauses(), std::vector<int>{500});
}

// The search is loose but the removal is exact: case and a blank at the end don't matter for a
// match, yet both count when records are dropped.
TEST_F(DeleteAccountTest, RemovesEveryRecordOfExactlyTheChosenName) {
  std::vector<door::AccountRecord> accounts = {
      DoorAccount("John Smith", 1),  DoorAccount("Sysop"),          DoorAccount("John Smith ", 2),
      DoorAccount("John Smith", 3),  DoorAccount("JOHN SMITH", 4),  DoorAccount("John Smith", 5),
  };
  WriteAccounts(accounts);
  // N to the first «John Smith», Y to «John Smith » with its blank: only
  // that exact name goes.
  term.Type("john smith\rny");
  DeleteAccount(con);
  EXPECT_EQ(BytesOf(ReadAccounts()),
            BytesOf({accounts[0], accounts[1], accounts[3], accounts[4], accounts[5]}));

  // Now N, then Y to the second «John Smith»: the declined one before it
  // and the one after it go too.
  term.Type("john smith\rny");
  DeleteAccount(con);
  // The file held records 0, 1, 3, 4 and 5. The accepted name drops 0, 3 and 5, while "JOHN SMITH"
  // stays because its case differs.
  EXPECT_EQ(BytesOf(ReadAccounts()), BytesOf({accounts[1], accounts[4]}));
}

TEST_F(DeleteAccountTest, LeavesTheFileAloneUnlessAnAccountIsAccepted) {
  struct Case {
    const char* keys;
    bool not_found;
  } cases[] = {
      {"smith\rq", false},  // Q at the first match: back at once, no message
      {"smith\rnn", true},  // every match declined
      {"nobody\r", true},
      {"\r", true},         // an empty name reads the whole file and finds nothing
      {"   \r", true},
  };
  for (const Case& c : cases) {
    // A new terminal and console for each case, since the pauses and rows checked below must come
    // from this case alone. The board is written after it is set up.
    accounts_testing::ScreenTest t;
    WriteAccounts(accounts_);
    t.term.Type(c.keys);
    DeleteAccount(t.con);
    EXPECT_EQ(BytesOf(ReadAccounts()), BytesOf(accounts_)) << c.keys;
    EXPECT_EQ(t.term.KeysLeft(), 0u) << c.keys;
    if (c.not_found) {
      // The message stands one row above the cursor; its row number depends on how many questions
      // came before it.
      EXPECT_EQ(t.Row(t.con.screen().CursorY() - 1), "Not found.") << c.keys;
      EXPECT_EQ(t.con.screen().At(1, t.con.screen().CursorY() - 1).fg, 12) << c.keys;
      EXPECT_EQ(t.term.Pauses(), std::vector<int>{1000}) << c.keys;
    } else {
      EXPECT_TRUE(t.term.Pauses().empty()) << c.keys;
      // The first question is on row 3, so an empty row 4 shows that Mary Smithers was not asked
      // about after Q.
      EXPECT_EQ(t.Row(4), "") << c.keys;
    }
  }
}

TEST_F(DeleteAccountTest, ExtendedKeysAndOtherLettersAreNoAnswer) {
  // PgDn's second code is "Q" and F10's "D": neither may answer.
  term.Type({"sysop\r", kPgDn, kF10, "x", "Y"});
  DeleteAccount(con);
  EXPECT_EQ(Names(ReadAccounts()), (std::vector<std::string>{"John Smith", "Mary Smithers"}));
}

TEST_F(DeleteAccountTest, DeletingTheOnlyAccountLeavesAnEmptyFile) {
  WriteAccounts({accounts_[2]});
  term.Type("sysop\ry");
  DeleteAccount(con);
  // The file stays, with no records in it; it is not removed along with its last account.
  EXPECT_EQ(std::filesystem::file_size("DEPOSIT.DAT"), 0u);
  EXPECT_FALSE(std::filesystem::exists("tempdel$.dat"));
}

TEST_F(DeleteAccountTest, DropsATrailingPieceAndKeepsALowerCaseName) {
  std::filesystem::remove("DEPOSIT.DAT");
  // The 20 bytes are less than a record. The rewrite copies whole records, so they are gone
  // afterwards, and the result keeps the spelling the file was found under.
  testing_support::WriteFileBytes("deposit.dat", BytesOf(accounts_) + std::string(20, 'x'));
  term.Type("sysop\ry");
  DeleteAccount(con);
  EXPECT_EQ(testing_support::ReadFileBytes("deposit.dat"), BytesOf({accounts_[0], accounts_[1]}));
  EXPECT_FALSE(std::filesystem::exists("DEPOSIT.DAT"));
}

TEST_F(DeleteAccountTest, BesideALowerCaseCopyTheFileOfTheOtherScreensIsRewritten) {
  // A Linux folder can hold both spellings; the door and every other screen
  // work on DEPOSIT.DAT, so the delete must too.
  const std::vector<door::AccountRecord> copy = {DoorAccount("Sysop", 1), DoorAccount("Copy Only")};
  // Both files hold a Sysop, so the search would succeed in either. The bytes of the two files
  // show which one was used.
  WriteAccounts(copy, "deposit.dat");
  term.Type("sysop\ry");
  DeleteAccount(con);
  EXPECT_EQ(BytesOf(ReadAccounts()), BytesOf({accounts_[0], accounts_[1]}));
  EXPECT_EQ(BytesOf(ReadAccounts("deposit.dat")), BytesOf(copy));
}

TEST_F(DeleteAccountTest, AStaleOrLinkedTempFileCannotRedirectTheRewrite) {
  // Longer leftovers would show in the result if the rewrite added to the old file or wrote over
  // its beginning.
  testing_support::WriteFileBytes("tempdel$.dat", std::string(500, 'z'));
  term.Type("sysop\ry");
  DeleteAccount(con);
  EXPECT_EQ(BytesOf(ReadAccounts()), BytesOf({accounts_[0], accounts_[1]}));
  EXPECT_FALSE(std::filesystem::exists("tempdel$.dat"));

  testing_support::WriteFileBytes("precious", "keep me");
  // Writing through the link would overwrite "precious", and renaming the link into place would
  // turn DEPOSIT.DAT into a link.
  ASSERT_EQ(symlink("precious", "tempdel$.dat"), 0);
  term.Type("mary\ry");
  DeleteAccount(con);
  EXPECT_EQ(BytesOf(ReadAccounts()), BytesOf({accounts_[0]}));
  EXPECT_EQ(testing_support::ReadFileBytes("precious"), "keep me");
  // symlink_status looks at the entry itself and does not follow it, so a link to a regular file
  // would fail here.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status("DEPOSIT.DAT")));
}

TEST_F(DeleteAccountTest, AMissingFileIsARuntimeError) {
  std::filesystem::remove("DEPOSIT.DAT");
  term.Type("sysop\r");
  // Caught by hand because the code inside the error is checked too. FAIL covers the case that
  // nothing is thrown.
  try {
    DeleteAccount(con);
    FAIL() << "no error";
  } catch (const common::RuntimeError& error) {
    EXPECT_EQ(error.Code(), 2);
  }
}

}  // namespace
}  // namespace editor
