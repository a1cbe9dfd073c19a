/*
 * The form edits a limit record in memory, so these tests need no files: they queue keys, call the
 * form on a record, and compare its bytes and the screen with what was expected. A field's value
 * is stored, and the odds are bounded, when the cursor leaves that field. Moving down to a field
 * therefore passes through the ones before it, and the sample values have to allow for that.
 */
#include "editor/limit_record_form.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "console/console.h"
#include "console/headless_terminal.h"
#include "console/keys.h"
#include "support/limit_records_support.h"
#include "door/limits_file.h"

namespace editor {
namespace {

namespace keys = console::keys;
using limits_testing::BytesOf;
using limits_testing::SampleLimits;

class LimitRecordFormTest : public ::testing::Test {
 protected:
  void Press(console::KeyCode key, int times) {
    for (int i = 0; i < times; ++i) term_.Press(key);
  }
  // Moves from field 1 to field n with Down.
  void GoToField(int n) { Press(keys::kDown, n - 1); }

  const console::Screen& screen() const { return con_.screen(); }
  std::string Row(int row) const { return common::TrimRight(screen().RowText(row)); }

  // Must stand before con_, which is built on it.
  console::HeadlessTerminal term_;
  console::Console con_{term_};
};

TEST_F(LimitRecordFormTest, ShowsTheSixteenFieldsWithTheirLabels) {
  door::LimitRecord record = limits_testing::SampleLimits(1);  // values 100 to 114, auto account
  // Queued before the call, since the form returns only after it has read its F10.
  term_.Press(keys::kF10);
  LimitRecordForm(con_, record);

  const char* labels[] = {
      "[SEC]  Security Level.................... ", "[MTD]  Max Time Deposit...(daily)........ ",
      "[MTW]  Max Time Withdraw..(daily)........ ", "[MBD]  Max KByte Deposit..(daily)........ ",
      "[MBW]  Max KByte Withdraw.(daily)........ ", "[MTB]  Max Time Balance.................. ",
      "[MBB]  Max KByte Balance................. ", "[MTT]  Max Time Transfer..(daily)........ ",
      "[MBT]  Max KByte Transfer.(daily)........ ", "[TC]   Time Cost (# of KB/min)........... ",
      "[BC]   KByte Cost (# of mins/50kb)....... ", "       Max Bank Rob Attempts (daily)..... ",
      "       Max User Rob Attempts (daily)..... ", "       Odds in 10 of Robbing Bank (0-10). ",
      "       Odds in 10 of Robbing User (0-10). ", "       Is this an auto account? (Y or N). ",
  };
  EXPECT_EQ(Row(1), "Use the Up and Down cursor keys to move between fields.");
  EXPECT_EQ(Row(2), "Press F10 to exit.");
  EXPECT_EQ(Row(3), "");
  for (int field = 1; field <= 16; ++field) {
    // Field 1 holds 100, field 2 holds 101 and so on to 114 in field 15. The last field is a yes
    // or no.
    std::string value = field == 16 ? "Y" : std::to_string(100 + field - 1);
    // The odds fields take two characters: entering field 1 and leaving it
    // with F10 touched nothing else.
    EXPECT_EQ(Row(field + 3), labels[field - 1] + value) << "field " << field;
    // All labels have the same width, so values start at column 43. The other tests rely on this
    // when they cut a row at 42.
    EXPECT_EQ(std::string(labels[field - 1]).size(), 42u);
  }
  EXPECT_EQ(screen().At(1, 4).fg, con_.scheme.fgWhite);
  EXPECT_EQ(screen().At(1, 4).bg, con_.scheme.bgBlue);
  // Field 1 was left: its value is redrawn in the field editor's colours.
  EXPECT_EQ(screen().At(43, 4).fg, con_.scheme.fgLightGray);
  EXPECT_EQ(screen().At(43, 4).bg, con_.scheme.bgBlue);
  // The odds are 113 and 114 here, far above their bound of 10, and stay so: F10 on field 1
  // applies no bound to fields that were not entered.
  EXPECT_EQ(limits_testing::BytesOf(record), limits_testing::BytesOf(limits_testing::SampleLimits(1)));
}

TEST_F(LimitRecordFormTest, FieldsStoreTheirValuesWithBounds) {
  // In the order of the form, so that field n is at index n - 1. The sixteenth field is missing
  // because it is a byte, not a number of this type; it has its own test.
  common::Int32LE door::LimitRecord::*const fields[] = {
      &door::LimitRecord::SecurityLevel,      &door::LimitRecord::MaxTimeDeposit,
      &door::LimitRecord::MaxTimeWithdraw,    &door::LimitRecord::MaxKByteDeposit,
      &door::LimitRecord::MaxKByteWithdraw,   &door::LimitRecord::MaxTimeBalance,
      &door::LimitRecord::MaxKByteBalance,    &door::LimitRecord::MaxTimeTransfer,
      &door::LimitRecord::MaxKByteTransfer,   &door::LimitRecord::TimeCost,
      &door::LimitRecord::KByteCost,          &door::LimitRecord::MaxBankRobAttempts,
      &door::LimitRecord::MaxUserRobAttempts, &door::LimitRecord::BankRobOdds,
      &door::LimitRecord::UserRobOdds,
  };
  struct Edit {
    const char* name;
    int field;
    // With 0 the typed text is added to the old value: field 2 holds 101, so "x" makes "101x",
    // which is no number and stores 0. Three empty a three-digit value. "$1f" is read as
    // hexadecimal, 16 + 15 = 31.
    int backspaces;
    const char* typed;
    std::int32_t value;  // expected in the field afterwards
  } cases[] = {
      {"letters store 0", 2, 0, "x", 0},
      {"a number", 2, 3, "250", 250},
      {"a negative number", 3, 3, "-7", -7},
      {"hexadecimal", 4, 3, "$1f", 31},
      {"the empty text stores 0", 5, 3, "", 0},
      {"a trailing blank stores 0", 6, 0, " ", 0},
      {"odds above 10 store 10", 14, 2, "15", 10},
      {"odds of exactly 10", 15, 3, "10", 10},
      {"odds have no lower bound", 14, 2, "-3", -3},
      {"three-digit odds are bound to 10", 15, 0, "", 10},
      {"odds of 9", 15, 3, "9", 9},
  };
  // The fields before the one edited are passed through, so the bank odds
  // start within their bound; the user odds have three digits.
  door::LimitRecord base = limits_testing::SampleLimits(1);
  // With the sample's 113, each case for field 15 would also turn the bank odds into 10 on the way
  // down, and the comparison of the whole record would fail.
  base.BankRobOdds.Set(3);
  for (const Edit& c : cases) {
    // A new copy for each case, so that no edit carries over into the next.
    door::LimitRecord record = base;
    GoToField(c.field);
    Press(keys::kBackspace, c.backspaces);
    term_.Type(c.typed);
    term_.Press(keys::kF10);
    LimitRecordForm(con_, record);

    door::LimitRecord expected = base;
    (expected.*fields[c.field - 1]).Set(c.value);
    // Compares the whole record, so a value stored in the wrong field fails as well as a wrong
    // value.
    EXPECT_EQ(limits_testing::BytesOf(record), limits_testing::BytesOf(expected)) << c.name;
    // The row shows the number after bounding: for a typed "15" it reads 10.
    EXPECT_EQ(Row(c.field + 3).substr(42), std::to_string(c.value)) << c.name;
    EXPECT_EQ(term_.KeysLeft(), 0u);
  }
}

TEST_F(LimitRecordFormTest, AutoAccountIsYesOnlyForY) {
  struct Case {
    std::uint8_t before;
    const char* typed;  // after a Backspace
    // Anything but Y in either case gives 0, the emptied field included, and the row then shows N
    // whatever was typed.
    std::uint8_t after;
    const char* shown;
  } cases[] = {
      {0, "y", 1, "Y"}, {0, "Y", 1, "Y"}, {1, "", 0, "N"}, {1, "n", 0, "N"}, {1, "x", 0, "N"},
  };
  for (const Case& c : cases) {
    door::LimitRecord record = limits_testing::SampleLimits(2);
    record.AutoAccount = c.before;
    // The way down passes through both odds fields, which may bound their values, so the checks
    // below look at AutoAccount alone and not at the whole record.
    GoToField(16);
    // The field holds a single character, so one Backspace empties it.
    term_.Press(keys::kBackspace);
    term_.Type(c.typed);
    term_.Press(keys::kF10);
    LimitRecordForm(con_, record);
    EXPECT_EQ(record.AutoAccount, c.after) << c.typed;
    // Field 16 is on row 19, three rows further down than its number, like the others.
    EXPECT_EQ(Row(19).substr(42), c.shown) << c.typed;
  }
}

}  // namespace
}  // namespace editor
