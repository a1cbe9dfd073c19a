// What the three record forms share, checked on each of them: the cursor
// keys round the fields, values wider than their fields, and F10.

#include "editor/form.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "console/console.h"
#include "console/headless_terminal.h"
#include "console/keys.h"
#include "door/account.h"
#include "door/config_file.h"
#include "door/limits_file.h"
#include "editor/account_editor.h"
#include "editor/config_editor.h"
#include "editor/limit_record_form.h"
#include "support/accounts_support.h"
#include "support/config_support.h"
#include "support/limit_records_support.h"

namespace editor {
namespace {

namespace keys = console::keys;
using Rows = std::vector<std::pair<int, std::string>>;

using testing_support::BytesOf;

// Each form: its record with values of every kind, rows of its first, second
// and last field, and a five-cell number field (how many Downs from the first
// field reach it, its row and column).
struct AccountFormCase {
  using Record = door::AccountRecord;
  static void Run(console::Console& con, Record& record) { AccountForm(con, record); }
  static Record Sample() { return accounts_testing::DoorAccount("John Smith", 120, 5000); }
  static constexpr int kFields = 7, kFirstRow = 7, kSecondRow = 8, kLastRow = 13;
  static constexpr int kNumberDowns = 0, kNumberRow = 7, kNumberColumn = 33;
  static void SetNumber(Record& record, std::int32_t value) { record.TimeBalance.Set(value); }
  // Values wider than their fields, the number field's 123456 among them, and
  // the rows that show them.
  static Rows Widen(Record& record) {
    record.TimeBalance.Set(123456);
    record.KByteBalance.Set(INT32_MIN);
    return {{7, "Time Balance................... 123456"},
            {8, "KByte Balance.................. -2147483648"}};
  }
};

struct LimitRecordFormCase {
  using Record = door::LimitRecord;
  static void Run(console::Console& con, Record& record) { LimitRecordForm(con, record); }
  static Record Sample() {
    Record record = limits_testing::SampleLimits(1);
    // Odds within their bound, which passing through would apply.
    record.BankRobOdds.Set(3);
    record.UserRobOdds.Set(4);
    return record;
  }
  static constexpr int kFields = 16, kFirstRow = 4, kSecondRow = 5, kLastRow = 19;
  static constexpr int kNumberDowns = 0, kNumberRow = 4, kNumberColumn = 43;
  static void SetNumber(Record& record, std::int32_t value) { record.SecurityLevel.Set(value); }
  static Rows Widen(Record& record) {
    record.SecurityLevel.Set(123456);
    record.MaxKByteBalance.Set(INT32_MIN);
    record.BankRobOdds.Set(-100);  // the odds have no lower bound
    return {{4, "[SEC]  Security Level.................... 123456"},
            {10, "[MBB]  Max KByte Balance................. -2147483648"},
            {17, "       Odds in 10 of Robbing Bank (0-10). -100"}};
  }
};

struct ConfigFormCase {
  using Record = door::ConfigRecord;
  static void Run(console::Console& con, Record& record) { ConfigForm(con, record); }
  static Record Sample() { return config_testing::SampleConfig(); }
  static constexpr int kFields = 9, kFirstRow = 5, kSecondRow = 6, kLastRow = 18;
  static constexpr int kNumberDowns = 2, kNumberRow = 7, kNumberColumn = 33;
  static void SetNumber(Record& record, std::int32_t value) { record.SysOpSecurityLevel.Set(value); }
  static Rows Widen(Record& record) {
    record.SysOpSecurityLevel.Set(123456);
    record.HistoryDays.Set(INT32_MIN);
    record.MinRobKBytes.Set(2000000);
    return {{7, "Sysop Security Level........... 123456"},
            {16, "Number of days to keep transaction history. -2147483648"},
            {18, "Minimum number of KB required to rob....... 2000000"}};
  }
};

template <typename FormCase>
class FormTest : public ::testing::Test {
 protected:
  using Record = typename FormCase::Record;

  // Runs the form on `record` with the keys typed so far; every key is used.
  void Run(Record& record) {
    FormCase::Run(con_, record);
    EXPECT_EQ(term_.KeysLeft(), 0u);
  }
  void Press(console::KeyCode key, int times = 1) {
    for (int i = 0; i < times; ++i) term_.Press(key);
  }
  void GoToNumberField() { Press(keys::kDown, FormCase::kNumberDowns); }
  // The row the cursor stood on at each key the form read.
  std::vector<int> CursorRows() const {
    std::vector<int> rows;
    for (const console::Screen& frame : term_.Frames()) rows.push_back(frame.CursorY());
    return rows;
  }
  std::string Row(int row) const { return common::TrimRight(con_.screen().RowText(row)); }

  console::HeadlessTerminal term_;
  console::Console con_{term_};
};

using FormCases = ::testing::Types<AccountFormCase, LimitRecordFormCase, ConfigFormCase>;
TYPED_TEST_SUITE(FormTest, FormCases);

TYPED_TEST(FormTest, UpAndDownWrapRoundTheFields) {
  // Up on the first field reaches the last; Down there, and Enter on the
  // last, come back to the first. Passing through changes nothing.
  const auto sample = TypeParam::Sample();
  auto record = sample;
  this->term_.Type({keys::kUp, keys::kDown, keys::kUp, keys::kEnter, keys::kEnter, keys::kF10});
  this->Run(record);
  const int first = TypeParam::kFirstRow, last = TypeParam::kLastRow;
  EXPECT_EQ(this->CursorRows(), (std::vector<int>{first, last, first, last, first, TypeParam::kSecondRow}));
  EXPECT_EQ(BytesOf(record), BytesOf(sample));
}

TYPED_TEST(FormTest, PassingThroughAValueWiderThanItsFieldKeepsEveryDigit) {
  auto record = TypeParam::Sample();
  const Rows rows = TypeParam::Widen(record);
  const auto wide = record;
  // Every field once, the first twice.
  this->Press(keys::kDown, TypeParam::kFields);
  this->Press(keys::kF10);
  this->Run(record);
  EXPECT_EQ(BytesOf(record), BytesOf(wide));
  for (const auto& [row, text] : rows) EXPECT_EQ(this->Row(row), text);

  // While the number field had the cursor its field held the six digits
  // exactly: black on gray, the cell behind it the form's blue.
  const console::Screen& editing = this->term_.Frames()[TypeParam::kNumberDowns];
  ASSERT_EQ(editing.CursorY(), TypeParam::kNumberRow);
  const int column = TypeParam::kNumberColumn;
  EXPECT_EQ(editing.At(column + 5, TypeParam::kNumberRow).bg, this->con_.scheme.bgGray);
  EXPECT_EQ(editing.At(column + 5, TypeParam::kNumberRow).fg, this->con_.scheme.fgBlack);
  EXPECT_EQ(editing.At(column + 6, TypeParam::kNumberRow).bg, this->con_.scheme.bgBlue);
}

TYPED_TEST(FormTest, AGrownFieldTakesTypingLikeAnyOther) {
  auto record = TypeParam::Sample();
  TypeParam::Widen(record);
  auto expected = record;
  TypeParam::SetNumber(expected, 1234);
  this->GoToNumberField();
  this->Press(keys::kBackspace, 2);
  this->Press(keys::kF10);
  this->Run(record);
  EXPECT_EQ(BytesOf(record), BytesOf(expected));
}

TYPED_TEST(FormTest, TypingStaysWithinTheFieldsFiveCells) {
  auto record = TypeParam::Sample();
  auto expected = record;
  TypeParam::SetNumber(expected, 12345);
  this->GoToNumberField();
  this->Press(keys::kBackspace, 5);
  this->term_.Type("1234567");
  this->Press(keys::kF10);
  this->Run(record);
  EXPECT_EQ(BytesOf(record), BytesOf(expected));
}

TYPED_TEST(FormTest, AValueIsStoredAsItsFieldIsLeftF10Included) {
  for (const console::KeyCode leaving : {keys::kF10, keys::kDown}) {
    auto record = TypeParam::Sample();
    auto expected = record;
    TypeParam::SetNumber(expected, 42);
    this->GoToNumberField();
    this->Press(keys::kBackspace, 5);
    this->term_.Type("42");
    this->Press(leaving);
    if (leaving == keys::kDown) this->Press(keys::kF10);
    this->Run(record);
    EXPECT_EQ(BytesOf(record), BytesOf(expected));
    EXPECT_EQ(this->Row(TypeParam::kNumberRow).substr(TypeParam::kNumberColumn - 1), "42");
  }
}

}  // namespace
}  // namespace editor
