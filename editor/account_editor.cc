#include "editor/account_editor.h"

#include <cstdint>
#include <string>

#include "door/account.h"
#include "editor/account_search.h"
#include "editor/account_writes.h"
#include "common/dos_path.h"
#include "common/record_file.h"
#include "console/console.h"
#include "console/edit_field.h"
#include "editor/form.h"
#include "editor/save_question.h"
#include "editor/sysop_questions.h"

namespace editor {

namespace {

using door::AccountRecord;

using console::FieldMode;

// Six blanks wipe a balance of five digits and its field.
constexpr int kNumberClear = 6;

// Rows 6 to 13: every label is 32 characters, so each value starts at column
// 33, where its field is edited. Every field takes proper case. The name is
// never changed here.
constexpr FormField<AccountRecord> kFields[] = {
    ShownField<&AccountRecord::Name>("Name........................... ", 6),
    NumberField<&AccountRecord::TimeBalance>("Time Balance................... ", 7, 5, FieldMode::kProper, kNumberClear),
    NumberField<&AccountRecord::KByteBalance>("KByte Balance.................. ", 8, 5, FieldMode::kProper, kNumberClear),
    // Dates are stored as typed; the warning row asks for MM-DD-YY.
    TextField<&AccountRecord::LastTimeDeposit, Trim::kNo>("Date of Last Time Deposit...... ", 9, 8, FieldMode::kProper, 0),
    TextField<&AccountRecord::LastTimeWithdraw, Trim::kNo>("Date of Last Time Withdraw..... ", 10, 8, FieldMode::kProper, 0),
    TextField<&AccountRecord::LastKByteDeposit, Trim::kNo>("Date of Last KB Deposit........ ", 11, 8, FieldMode::kProper, 0),
    TextField<&AccountRecord::LastKByteWithdraw, Trim::kNo>("Date of Last KB Withdraw....... ", 12, 8, FieldMode::kProper, 0),
    // The door knows 0, 1 and 2 only; anything above means "ask".
    NumberField<&AccountRecord::AllowRob, 2>("Allow Rob? (0=NO,1=YES,2=ASK).. ", 13, 8, FieldMode::kProper, kNumberClear),
};

constexpr FormText kTexts[] = {{4, "WARNING: BE SURE TO USE DATE FORMAT MM-DD-YY!"}};

constexpr Form<AccountRecord> kForm{&console::ColorScheme::fgLightGray, kTexts, 14, kFields};

// The account as it stands when the sysop took it, so that the form shows a
// change the door made while the question waited. Where the file changed
// under the editor meanwhile (a rewrite moved or removed the record), the
// record as it was offered stays: the save finds the account again.
void ReadAgain(std::int32_t number, door::AccountRecord& record) {
  auto file = common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName);
  if (number < file.Count()) {
    door::AccountRecord current;
    file.Seek(number);
    file.Read(current);
    if (door::HasSameStoredName(current, record.Name.Get())) record = current;
  }
  file.Close();
}

// Edit mode: offers each account whose name holds the typed key; the number
// of the accepted one, or -1 (after "Not found." when nothing was accepted).
std::int32_t FindAccount(console::Console& con, door::AccountRecord& record) {
  const std::string key = door::SearchKey(AskForName(con, "Name of account to edit: "));
  con.SetBackground(con.scheme.bgBlue);
  con.WriteLine();

  std::int32_t number = -1;
  switch (OfferMatches(con, key, ".  Edit this account? (Y,N,Quit): ", record, number)) {
    case Offer::kQuit: return -1;
    case Offer::kAccepted: ReadAgain(number, record); return number;
    case Offer::kNoneAccepted: break;
  }
  con.WriteLine("Not found.");
  con.Pause(1000);
  return -1;
}

// Create mode: appends the new account at once, so it exists whatever happens
// in the form; its number, or -1 for an empty name or a duplicate. The
// duplicate test and the append are made on the file as it stands under the
// writer lock; -1 too when another program kept the file open meanwhile.
std::int32_t CreateAccount(console::Console& con, door::AccountRecord& record) {
  const std::string key = door::SearchKey(AskForName(con, "Name of account create: "));
  if (key.empty()) return -1;
  con.SetBackground(con.scheme.bgBlue);
  con.WriteLine();

  std::int32_t number = -1;
  if (!ChangeUnlessHeldOpen(con, "Not created", [&] {
        number = editor::AppendNewAccount(key, ScreenLockNotice(con), record);
      }))
    return -1;
  if (number < 0) {
    con.WriteLine("This name already exists in the account files.");
    con.WriteLine("Press any key...");
    WaitForKey(con);
  }
  return number;
}

}  // namespace

void AccountForm(console::Console& con, door::AccountRecord& record) { RunForm(con, kForm, record); }

void AccountEditor(console::Console& con, bool edit_mode) {
  if (!common::FileExists(door::kAccountFileName)) {
    con.WriteLine("ERROR.  DEPOSIT.DAT is missing.");
    con.WriteLine("Press any key...");
    WaitForKey(con);
    return;
  }
  // A file that cannot be opened is reported before the sysop types a name.
  // No screen keeps it open while it waits for a key: every read and write
  // opens it again.
  common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName).Close();
  con.SetForeground(con.scheme.fgWhite);
  con.SetBackground(con.scheme.bgBlue);
  con.ClearWindow();

  door::AccountRecord record;
  const std::int32_t number = edit_mode ? FindAccount(con, record) : CreateAccount(con, record);
  if (number < 0) return;

  const door::AccountRecord original = record;
  AccountForm(con, record);
  auto save = [&] { editor::SaveAccount(number, original, record, ScreenLockNotice(con)); };
  if (edit_mode) {
    SaveWhenAnswered(con, 1, 16, "Save changes? ", save);
    return;
  }
  ChangeUnlessHeldOpen(con, "Not saved", save);
}

}  // namespace editor
