// The account editor behind Edit Account and Create Account: find or make the
// account, then the form of its seven editable fields.

#include <cstdint>
#include <algorithm>
#include <string>

#include "door/account.h"
#include "editor/account_writes.h"
#include "common/dos_path.h"
#include "common/record_file.h"
#include "common/text.h"
#include "console/console.h"
#include "console/edit_field.h"
#include "editor/lock_notice.h"
#include "editor/screens.h"
#include "editor/sysop_questions.h"

namespace editor {

namespace {

using door::AccountRecord;

constexpr int kNameRow = 6;
constexpr int kValueColumn = 33;
constexpr int kFieldCount = 7;

// The form's rows 6 to 13: every label is 32 characters, so each value starts
// at column 33, where its field is edited.
constexpr const char* kLabels[] = {
    "Name........................... ", "Time Balance................... ",
    "KByte Balance.................. ", "Date of Last Time Deposit...... ",
    "Date of Last Time Withdraw..... ", "Date of Last KB Deposit........ ",
    "Date of Last KB Withdraw....... ", "Allow Rob? (0=NO,1=YES,2=ASK).. ",
};

bool IsNumberField(int field) { return field <= 2 || field == 7; }

// Fields 3 to 6.
constexpr common::CountedString<8> door::AccountRecord::*kDateFields[] = {
    &door::AccountRecord::LastTimeDeposit, &door::AccountRecord::LastTimeWithdraw,
    &door::AccountRecord::LastKByteDeposit, &door::AccountRecord::LastKByteWithdraw};

std::int32_t NumberField(const door::AccountRecord& record, int field) {
  switch (field) {
    case 1: return record.TimeBalance.Get();
    case 2: return record.KByteBalance.Get();
    default: return record.AllowRob;
  }
}

std::string FieldText(const door::AccountRecord& record, int field) {
  if (IsNumberField(field)) return common::DecimalText(NumberField(record, field));
  return (record.*kDateFields[field - 3]).Get();
}

// A balance is typed in 5 cells, but one that needs more keeps every digit:
// cutting it to the field would take minutes or KBytes from the account as
// soon as the sysop passed through the field and saved.
int FieldWidth(const door::AccountRecord& record, int field) {
  if (field <= 2) return std::max(5, static_cast<int>(FieldText(record, field).size()));
  return 8;
}

void StoreField(door::AccountRecord& record, int field, const std::string& text) {
  switch (field) {
    case 1: record.TimeBalance.Set(common::ReadNumber(text)); break;
    case 2: record.KByteBalance.Set(common::ReadNumber(text)); break;
    case 7: {
      // The door knows 0, 1 and 2 only; anything else means "ask".
      auto value = static_cast<std::uint8_t>(common::ReadNumber(text));
      record.AllowRob = value > 2 ? 2 : value;
      break;
    }
    default: (record.*kDateFields[field - 3]).Set(text); break;
  }
}

// Edit mode: offers each account whose name holds the typed key; the number
// of the accepted one, or -1 (after "Not found." when nothing was accepted).
std::int32_t FindAccount(console::Console& con, common::RecordFile<door::AccountRecord>& file, door::AccountRecord& record) {
  std::string typed;
  con.WriteText("Name of account to edit: ");
  console::EditField(con, typed, con.scheme.fgBlack, con.scheme.bgGray, 35, ' ', 'P');
  const std::string key = door::SearchKey(typed);
  con.SetBackground(con.scheme.bgBlue);
  con.WriteLine();

  const std::int32_t count = file.Count();
  for (std::int32_t number = 0; number < count; ++number) {
    file.Read(record);
    if (!door::MatchesSearchKey(record, key)) continue;
    char answer = AskAboutMatch(con, record, ".  Edit this account? (Y,N,Quit): ");
    if (answer == 'Q') return -1;
    if (answer == 'Y') return number;
  }
  con.WriteLine("Not found.");
  con.Pause(1000);
  return -1;
}

// Create mode: appends the new account at once, so it exists whatever happens
// in the form; its number, or -1 for an empty name or a duplicate. The
// duplicate test and the append are made on the file as it stands under the
// writer lock.
std::int32_t CreateAccount(console::Console& con, door::AccountRecord& record) {
  std::string typed;
  con.WriteText("Name of account create: ");
  console::EditField(con, typed, con.scheme.fgBlack, con.scheme.bgGray, 35, ' ', 'P');
  const std::string key = door::SearchKey(typed);
  if (key.empty()) return -1;
  con.SetBackground(con.scheme.bgBlue);
  con.WriteLine();

  const std::int32_t number = editor::AppendNewAccount(key, ScreenLockNotice(con), record);
  if (number < 0) {
    con.WriteLine("This name already exists in the account files.");
    con.WriteLine("Press any key...");
    WaitForKey(con);
  }
  return number;
}

void DrawForm(console::Console& con, const door::AccountRecord& record) {
  con.SetBackground(con.scheme.bgBlue);
  con.SetForeground(con.scheme.fgLightGray);
  con.ClearWindow();
  con.WriteLine("Use the Up and Down cursor keys to move between fields.");
  con.WriteLine("Press F10 to exit.");
  con.WriteLine();
  con.WriteLine("WARNING: BE SURE TO USE DATE FORMAT MM-DD-YY!");
  con.WriteLine();
  con.WriteLine(std::string(kLabels[0]) + record.Name.Get());
  for (int field = 1; field <= kFieldCount; ++field)
    con.WriteLine(std::string(kLabels[field]) + FieldText(record, field));
  con.WriteLine();
}

// Each value is stored as its field is left, before the key that left it is
// acted on; only F10 closes the form.
void EditForm(console::Console& con, door::AccountRecord& record) {
  DrawForm(con, record);
  int field = 1;
  for (bool done = false; !done;) {
    const int row = kNameRow + field;
    con.MoveCursor(kValueColumn, row);
    std::string text = FieldText(record, field);
    const int width = FieldWidth(record, field);
    char exit_code = console::EditField(con, text, con.scheme.fgBlack, con.scheme.bgGray,
                                        width, ' ', 'P');
    StoreField(record, field, text);

    con.MoveCursor(kValueColumn, row);
    con.SetBackground(con.scheme.bgBlue);
    if (IsNumberField(field)) {
      con.WriteLine(common::Spaces(std::max(6, width + 1)));
      con.MoveCursor(kValueColumn, row);
    }
    con.WriteLine(FieldText(record, field));

    switch (exit_code) {
      case 'E':
      case 'D': ++field; break;
      case 'U': --field; break;
      case 'F': done = true; break;
    }
    if (field == 0) field = kFieldCount;
    if (field == kFieldCount + 1) field = 1;
  }
}

}  // namespace

void AccountEditor(console::Console& con, bool edit_mode) {
  if (!common::FileExists(door::kAccountFileName)) {
    con.WriteLine("ERROR.  DEPOSIT.DAT is missing.");
    con.WriteLine("Press any key...");
    WaitForKey(con);
    return;
  }
  auto file = common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName);
  con.SetForeground(con.scheme.fgWhite);
  con.SetBackground(con.scheme.bgBlue);
  con.ClearWindow();

  door::AccountRecord record;
  const std::int32_t number = edit_mode ? FindAccount(con, file, record) : CreateAccount(con, record);
  if (number < 0) {
    file.Close();
    return;
  }

  if (edit_mode) {
    file.Seek(number);
    file.Read(record);
  }
  const door::AccountRecord original = record;
  EditForm(con, record);
  if (edit_mode) {
    con.MoveCursor(1, 16);
    con.WriteText("Save changes? ");
    if (AskKey(con, "YN") == 'N') {
      file.Close();
      return;
    }
  }
  file.Close();
  editor::SaveAccount(number, original, record, ScreenLockNotice(con));
}

}  // namespace editor
