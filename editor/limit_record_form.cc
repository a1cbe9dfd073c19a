#include "editor/limit_record_form.h"

#include <algorithm>
#include <string>

#include "common/record_fields.h"
#include "common/text.h"
#include "console/console.h"
#include "console/edit_field.h"
#include "door/limits_file.h"

namespace editor {

namespace {

constexpr int kFieldCount = 16;
constexpr int kValueColumn = 43;
constexpr int kFirstFieldRow = 4;
constexpr int kAutoAccountField = 16;
// The door takes the odds as so many in 10.
constexpr std::int32_t kMaxOdds = 10;

struct NumericField {
  const char* label;  // 42 characters; the value follows in column 43
  common::Int32LE door::LimitRecord::*value;
  int width;
};

constexpr NumericField kNumericFields[kFieldCount - 1] = {
    {"[SEC]  Security Level.................... ", &door::LimitRecord::SecurityLevel, 5},
    {"[MTD]  Max Time Deposit...(daily)........ ", &door::LimitRecord::MaxTimeDeposit, 5},
    {"[MTW]  Max Time Withdraw..(daily)........ ", &door::LimitRecord::MaxTimeWithdraw, 5},
    {"[MBD]  Max KByte Deposit..(daily)........ ", &door::LimitRecord::MaxKByteDeposit, 5},
    {"[MBW]  Max KByte Withdraw.(daily)........ ", &door::LimitRecord::MaxKByteWithdraw, 5},
    {"[MTB]  Max Time Balance.................. ", &door::LimitRecord::MaxTimeBalance, 5},
    {"[MBB]  Max KByte Balance................. ", &door::LimitRecord::MaxKByteBalance, 5},
    {"[MTT]  Max Time Transfer..(daily)........ ", &door::LimitRecord::MaxTimeTransfer, 5},
    {"[MBT]  Max KByte Transfer.(daily)........ ", &door::LimitRecord::MaxKByteTransfer, 5},
    {"[TC]   Time Cost (# of KB/min)........... ", &door::LimitRecord::TimeCost, 5},
    {"[BC]   KByte Cost (# of mins/50kb)....... ", &door::LimitRecord::KByteCost, 5},
    {"       Max Bank Rob Attempts (daily)..... ", &door::LimitRecord::MaxBankRobAttempts, 5},
    {"       Max User Rob Attempts (daily)..... ", &door::LimitRecord::MaxUserRobAttempts, 5},
    {"       Odds in 10 of Robbing Bank (0-10). ", &door::LimitRecord::BankRobOdds, 2},
    {"       Odds in 10 of Robbing User (0-10). ", &door::LimitRecord::UserRobOdds, 2},
};
constexpr const char* kAutoAccountLabel = "       Is this an auto account? (Y or N). ";

constexpr bool IsOddsField(int field) { return field == 14 || field == 15; }

char EditNumericField(console::Console& con, door::LimitRecord& record, int field) {
  const NumericField& f = kNumericFields[field - 1];
  const int row = field + kFirstFieldRow - 1;
  con.MoveCursor(kValueColumn, row);
  std::string text = common::DecimalText((record.*f.value).Get());
  // A value wider than its field (a limit of 100000 and up) gets a field that
  // holds every digit: cut to the field, it would change as soon as the sysop
  // passed through.
  const int width = std::max(f.width, static_cast<int>(text.size()));
  const char exit_code =
      console::EditField(con, text, con.scheme.fgBlack, con.scheme.bgGray, width, ' ', 'P');
  std::int32_t value = common::ReadNumber(text);
  if (IsOddsField(field) && value > kMaxOdds) value = kMaxOdds;
  (record.*f.value).Set(value);

  con.MoveCursor(kValueColumn, row);
  con.SetBackground(con.scheme.bgBlue);
  con.WriteText(common::Spaces(std::max(6, width + 1)));
  con.MoveCursor(kValueColumn, row);
  con.WriteText(common::DecimalText(value));
  return exit_code;
}

char EditAutoAccountField(console::Console& con, door::LimitRecord& record, char& yes_no) {
  const int row = kAutoAccountField + kFirstFieldRow - 1;
  con.MoveCursor(kValueColumn, row);
  std::string text(1, yes_no);
  const char exit_code =
      console::EditField(con, text, con.scheme.fgBlack, con.scheme.bgGray, 1, ' ', 'U');
  yes_no = text == "Y" ? 'Y' : 'N';
  record.AutoAccount = yes_no == 'Y' ? 1 : 0;

  con.MoveCursor(kValueColumn, row);
  con.SetBackground(con.scheme.bgBlue);
  con.WriteText("  ");
  con.MoveCursor(kValueColumn, row);
  con.WriteChar(yes_no);
  return exit_code;
}

}  // namespace

void LimitRecordForm(console::Console& con, door::LimitRecord& record) {
  con.SetWindow(1, 1, console::kColumns, console::kRows);
  con.SetForeground(con.scheme.fgWhite);
  con.SetBackground(con.scheme.bgBlue);
  con.ClearWindow();
  char yes_no = record.AutoAccount != 0 ? 'Y' : 'N';

  con.WriteLine("Use the Up and Down cursor keys to move between fields.");
  con.WriteLine("Press F10 to exit.");
  con.WriteLine();
  for (const NumericField& f : kNumericFields)
    con.WriteLine(f.label + common::DecimalText((record.*f.value).Get()));
  con.WriteLine(kAutoAccountLabel + std::string(1, yes_no));

  int field = 1;
  for (;;) {
    const char exit_code = field == kAutoAccountField ? EditAutoAccountField(con, record, yes_no)
                                                      : EditNumericField(con, record, field);
    if (exit_code == 'F') break;
    field += exit_code == 'U' ? -1 : 1;
    if (field < 1) field = kFieldCount;
    if (field > kFieldCount) field = 1;
  }
}

}  // namespace editor
