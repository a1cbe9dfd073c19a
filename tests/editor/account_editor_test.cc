/*
 * Drives the account editor from queued keys and judges it by the screen it leaves and the bytes
 * of DEPOSIT.DAT. Keys must be queued before AccountEditor is called, because the call runs the
 * whole dialogue before it returns; true edits an existing account, false creates one. Tests that
 * expect a change make the same change to their own copy of the records and compare whole records,
 * so a stray write to another field shows up as well.
 */
#include <gtest/gtest.h>

#include "door/account.h"
#include "console/keys.h"
#include "support/accounts_support.h"
#include "editor/account_editor.h"
#include "support/test_support.h"

namespace editor {
namespace {

using door::AccountRecord;
using console::keys::kBackspace;
using console::keys::kDown;
using console::keys::kEnd;
using console::keys::kEnter;
using console::keys::kF10;
using console::keys::kPgDn;
using console::keys::kUp;
using accounts_testing::BytesOf;
using accounts_testing::DoorAccount;
using accounts_testing::Names;
using accounts_testing::ReadAccounts;
using accounts_testing::WriteAccounts;

// The screen, terminal and row helpers come from ScreenTest, which the table tests also create on
// its own to give each case a fresh screen and key queue.
class AccountEditorTest : public ::testing::Test, public accounts_testing::ScreenTest {
 protected:
  void SetUp() override {
    // The sample board holds John Smith, Mary Smithers and Sysop, in that order; the tests rely on
    // these positions as indexes 0, 1 and 2.
    accounts_ = accounts_testing::WriteSampleBoard();
  }
  // Rubs out a field's text: the cursor stands after it.
  void Erase(int n) {
    for (int i = 0; i < n; ++i) term.Press(kBackspace);
  }

  std::vector<door::AccountRecord> accounts_;
};

TEST_F(AccountEditorTest, MissingFileSaysSoAndTakesOneWholeKey) {
  std::filesystem::remove("DEPOSIT.DAT");
  // An arrow key rather than a letter, so that no keys left over means the prompt took the key
  // whole.
  term.Type({kUp});
  AccountEditor(con, true);
  EXPECT_EQ(Row(1), "ERROR.  DEPOSIT.DAT is missing.");
  EXPECT_EQ(Row(2), "Press any key...");
  EXPECT_EQ(term.KeysLeft(), 0u);
  EXPECT_FALSE(std::filesystem::exists("DEPOSIT.DAT"));
}

TEST_F(AccountEditorTest, OffersEachMatchInTurnAndQuitsWithoutMessage) {
  // The question skips x and PgDn, which are no answers to it. The n moves on to the next name
  // containing "smith", in whatever case, and q ends the search without "Not found."
  term.Type({"smith\r", "x", kPgDn, "n", "q"});
  AccountEditor(con, true);
  EXPECT_EQ(Row(1), "Name of account to edit: Smith");
  EXPECT_EQ(Row(2), "Match found: John Smith.  Edit this account? (Y,N,Quit): n");
  EXPECT_EQ(Row(3), "Match found: Mary Smithers.  Edit this account? (Y,N,Quit): q");
  EXPECT_EQ(Row(4), "");
  EXPECT_TRUE(term.Pauses().empty());
  EXPECT_EQ(term.KeysLeft(), 0u);
  // The colours of a match: the label white, the name light red, the question yellow.
  const auto& screen = con.screen();
  // "Match found: " fills columns 1 to 13, so the name starts at 14, and the ten letters and blank
  // of John Smith put the full stop at 24.
  EXPECT_EQ(screen.At(1, 2).fg, 15);
  EXPECT_EQ(screen.At(14, 2).fg, 12);
  EXPECT_EQ(screen.At(24, 2).fg, 14);
  EXPECT_EQ(screen.At(24, 2).bg, 1);
  EXPECT_EQ(BytesOf(ReadAccounts()), BytesOf(accounts_));
}

TEST_F(AccountEditorTest, NotFoundAfterNoMatchOrEveryMatchDeclined) {
  struct Case {
    const char* keys;
    int not_found_row;
    int foreground;
  } cases[] = {
      {"nobody\r", 2, 7},   // no match offered: light gray, as EditField left it
      {"\r", 2, 7},         // an empty name matches nothing
      {"   \r", 2, 7},      // nor do blanks
      {"smith\rnn", 4, 14}, // declined: the question's yellow
  };
  for (const Case& c : cases) {
    accounts_testing::ScreenTest t;
    // The file is written anew for each case, so no case depends on what an earlier one did.
    WriteAccounts(accounts_);
    t.term.Type(c.keys);
    AccountEditor(t.con, true);
    EXPECT_EQ(t.Row(c.not_found_row), "Not found.") << c.keys;
    EXPECT_EQ(t.con.screen().At(1, c.not_found_row).fg, c.foreground) << c.keys;
    // The message is held for a single pause of 1000, and no key is asked for.
    EXPECT_EQ(t.term.Pauses(), std::vector<int>{1000}) << c.keys;
    EXPECT_EQ(BytesOf(ReadAccounts()), BytesOf(accounts_)) << c.keys;
  }
}

TEST_F(AccountEditorTest, FormShowsTheAccountAndAsksToSave) {
  accounts_[1].TimeBalance.Set(123456);
  WriteAccounts(accounts_);
  // F10 leaves the form from its first field, and the n answers "Save changes?".
  term.Type({"mary\r", "y", kF10, "n"});
  AccountEditor(con, true);
  const console::Screen& form = LastFrame();
  const char* rows[] = {
      "Use the Up and Down cursor keys to move between fields.",
      "Press F10 to exit.",
      "",
      "WARNING: BE SURE TO USE DATE FORMAT MM-DD-YY!",
      "",
      "Name........................... Mary Smithers",
      "Time Balance................... 123456",  // the field grew to hold it
      "KByte Balance.................. 10",
      "Date of Last Time Deposit...... 01-02-93",
      "Date of Last Time Withdraw..... 1-3-93",
      "Date of Last KB Deposit........ 01-04-93",
      "Date of Last KB Withdraw....... 01-05-93",
      "Allow Rob? (0=NO,1=YES,2=ASK).. 1",
      "",
      "",
      "Save changes?",
  };
  for (int row = 1; row <= 16; ++row) EXPECT_EQ(Row(form, row), rows[row - 1]) << row;
  EXPECT_EQ(form.At(1, 6).fg, 7);
  EXPECT_EQ(form.At(1, 6).bg, 1);
  // N: nothing is written, whatever the form changed.
  EXPECT_EQ(BytesOf(ReadAccounts()), BytesOf(accounts_));
}

TEST_F(AccountEditorTest, SavedFieldsAndEverythingElseKept) {
  // Field 1 "-50", field 2 "$1f", field 3 "1/2/93", then Up from field 4
  // back to field 3 (kept) and F10 there.
  term.Type({"sys\r", "y"});
  Erase(3); term.Type({"-50", kDown});
  // The $ marks hexadecimal: $1f is 1 * 16 + 15 = 31, the value expected in the record and on the
  // form.
  Erase(1); term.Type({"$1f\r"});
  Erase(8); term.Type({"1/2/93\r", kUp, kF10, "Y"});
  AccountEditor(con, true);
  accounts_[2].TimeBalance.Set(-50);
  accounts_[2].KByteBalance.Set(31);
  accounts_[2].LastTimeDeposit.Set("1/2/93");
  EXPECT_EQ(BytesOf(ReadAccounts()), BytesOf(accounts_));
  EXPECT_EQ(Row(7), "Time Balance................... -50");
  EXPECT_EQ(Row(8), "KByte Balance.................. 31");
  EXPECT_EQ(Row(9), "Date of Last Time Deposit...... 1/2/93");
}

TEST_F(AccountEditorTest, NumberFieldsStoreTheTextReadAsANumber) {
  // Text that is not wholly a number counts as 0, even "12 " with its trailing blank. The Allow
  // Rob results fit the low byte of the number, capped at 2: 256 leaves 0, 258 leaves 2, and -1
  // becomes 255 and so 2.
  struct Case {
    int field;  // 1 Time Balance, 7 Allow Rob
    const char* typed;
    std::int32_t stored;
  } cases[] = {
      {1, "abc", 0}, {1, "", 0},    {1, "12 ", 0},  {1, "-50", -50}, {1, "$1F", 31},
      {7, "1", 1},   {7, "3", 2},   {7, "-1", 2},   {7, "256", 0},   {7, "258", 2},
      {7, "x", 0},   {7, "0", 0},
  };
  for (const Case& c : cases) {
    accounts_testing::ScreenTest t;
    WriteAccounts(accounts_);
    t.term.Type("john\ry");
    // Up on Time Balance wraps to Allow Rob.
    if (c.field == 7) t.term.Press(kUp);
    // Five presses serve both fields; those made once a field is empty must change nothing.
    for (int i = 0; i < 5; ++i) t.term.Press(kBackspace);
    t.term.Type({c.typed, kF10, "y"});
    AccountEditor(t.con, true);
    door::AccountRecord expected = accounts_[0];
    if (c.field == 1) expected.TimeBalance.Set(c.stored);
    else expected.AllowRob = static_cast<std::uint8_t>(c.stored);
    EXPECT_EQ(BytesOf(ReadAccounts()[0]), BytesOf(expected)) << c.field << " «" << c.typed << "»";
  }
}

TEST_F(AccountEditorTest, CreateAppendsANewAccountAtOnce) {
  // The typed name loses its outer blanks and gains capitals, giving "Mary Ann". F10 then accepts
  // the form with its starting values.
  term.Type({"  mary ann  \r", kF10});
  AccountEditor(con, false);
  EXPECT_EQ(term.KeysLeft(), 0u);  // no save question in create mode
  auto records = ReadAccounts();
  ASSERT_EQ(records.size(), 4u);
  // The new record goes after the three old ones, which must stay byte for byte as they were.
  EXPECT_EQ(BytesOf(std::vector(records.begin(), records.begin() + 3)), BytesOf(accounts_));
  EXPECT_EQ(BytesOf(records[3]), BytesOf(door::InitNewAccount("Mary Ann")));
  EXPECT_EQ(records[3].LastKByteWithdraw.Get(), "03-05-94");
  EXPECT_EQ(Row(6), "Name........................... Mary Ann");
  EXPECT_EQ(Row(13), "Allow Rob? (0=NO,1=YES,2=ASK).. 2");
}

TEST_F(AccountEditorTest, CreateStoresTheFormOnF10) {
  term.Type({"new one\r"});
  // One press clears the Time Balance of a new account. Up then wraps to Allow Rob, where one more
  // press removes the starting 2.
  Erase(1);
  term.Type({"30", kUp});
  Erase(1);
  term.Type({"0", kF10});
  AccountEditor(con, false);
  auto records = ReadAccounts();
  ASSERT_EQ(records.size(), 4u);
  door::AccountRecord expected = door::InitNewAccount("New One");
  expected.TimeBalance.Set(30);
  expected.AllowRob = 0;
  EXPECT_EQ(BytesOf(records[3]), BytesOf(expected));
}

TEST_F(AccountEditorTest, CreateRefusesAnExistingName) {
  // The stored name is in capitals while the typed one becomes "John Smith", so the test for a
  // duplicate has to ignore case.
  accounts_[0].Name.Set("JOHN SMITH");
  WriteAccounts(accounts_);
  term.Type({"john smith\r", kUp});
  AccountEditor(con, false);
  EXPECT_EQ(Row(1), "Name of account create: John Smith");
  EXPECT_EQ(Row(2), "This name already exists in the account files.");
  EXPECT_EQ(Row(3), "Press any key...");
  EXPECT_EQ(term.KeysLeft(), 0u);
  EXPECT_EQ(BytesOf(ReadAccounts()), BytesOf(accounts_));
}

TEST_F(AccountEditorTest, CreateTakesANameThatDiffersByATrailingBlank) {
  // Unlike case, a trailing blank in the stored name counts as a difference. The typed name has no
  // such blank, so both accounts end up in the file.
  accounts_[0].Name.Set("John Smith ");
  WriteAccounts(accounts_);
  term.Type({"john smith\r", kF10});
  AccountEditor(con, false);
  EXPECT_EQ(Names(ReadAccounts()),
            (std::vector<std::string>{"John Smith ", "Mary Smithers", "Sysop", "John Smith"}));
}

TEST_F(AccountEditorTest, CreateWithAnEmptyNameReturnsAtOnce) {
  // Blanks alone amount to an empty name: no form appears, so no F10 is queued to leave one.
  term.Type("  \r");
  AccountEditor(con, false);
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(BytesOf(ReadAccounts()), BytesOf(accounts_));
}

TEST_F(AccountEditorTest, CreateAppendsOverATrailingPiece) {
  // One whole record and 49 bytes of a broken one. The new account starts where the piece did, at
  // record 1, so the file ends up as exactly two records.
  testing_support::WriteFileBytes("DEPOSIT.DAT", BytesOf(accounts_[0]) + std::string(49, 'x'));
  term.Type({"zed\r", kF10});
  AccountEditor(con, false);
  EXPECT_EQ(testing_support::ReadFileBytes("DEPOSIT.DAT"),
            BytesOf(accounts_[0]) + BytesOf(door::InitNewAccount("Zed")));
}

TEST_F(AccountEditorTest, FindsAFileNamedInLowerCase) {
  // The editor must find the file under its lower-case name and save into that same file, without
  // creating a second one in capitals.
  std::filesystem::rename("DEPOSIT.DAT", "deposit.dat");
  term.Type({"sysop\ry"});
  Erase(3);
  term.Type({"1", kF10, "y"});
  AccountEditor(con, true);
  accounts_[2].TimeBalance.Set(1);
  EXPECT_EQ(BytesOf(ReadAccounts("deposit.dat")), BytesOf(accounts_));
  EXPECT_FALSE(std::filesystem::exists("DEPOSIT.DAT"));
}

}  // namespace
}  // namespace editor
