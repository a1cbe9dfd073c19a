#include <algorithm>
#include <string>
#include <string_view>

#include "common/dos_path.h"
#include "common/record_fields.h"
#include "common/text.h"
#include "console/console.h"
#include "console/edit_field.h"
#include "door/config_file.h"
#include "editor/screens.h"
#include "editor/sysop_questions.h"

namespace editor {

namespace {

constexpr int kFieldCount = 9;
constexpr int kQuestionRow = 20;
constexpr int kNumberWidth = 5;
constexpr int kNumberClear = 7;
constexpr std::size_t kFormRowWidth = 79;
// Shown for each character of the password, which never reaches the screen.
constexpr char kPasswordMask = '*';

// The whole run's copy of DEPOSIT.CFG; read afresh at every opening.
door::ConfigRecord config_record;

struct Place {
  int column, row;
};

// A text field: where its value stands, how the field editor takes it, and
// how many blanks wipe the field editor's last display.
struct TextField {
  Place place;
  int width;
  char mode;
  int clear;
  bool masked;
};

template <std::size_t N>
std::string MaskOf(const common::CountedString<N>& value) {
  return common::Replicate(static_cast<int>(value.Length()), kPasswordMask);
}

template <std::size_t N>
char EditText(console::Console& con, common::CountedString<N>& value, const TextField& f) {
  con.MoveCursor(f.place.column, f.place.row);
  std::string text = value.Get();
  const char fill = f.masked ? kPasswordMask : ' ';
  const char exit_code =
      console::EditField(con, text, con.scheme.fgBlack, con.scheme.bgGray, f.width, fill, f.mode);
  value.Set(common::TrimText(text));

  con.MoveCursor(f.place.column, f.place.row);
  con.SetBackground(con.scheme.bgBlue);
  con.WriteLine(common::Spaces(f.clear));
  con.MoveCursor(f.place.column, f.place.row);
  con.WriteLine(f.masked ? MaskOf(value) : value.Get());
  return exit_code;
}

char EditNumber(console::Console& con, common::Int32LE& value, Place place) {
  con.MoveCursor(place.column, place.row);
  std::string text = common::DecimalText(value.Get());
  // A number wider than its field gets a field that holds every digit: cut
  // to the field, it would change as soon as the sysop passed through.
  const int width = std::max(kNumberWidth, static_cast<int>(text.size()));
  const char exit_code =
      console::EditField(con, text, con.scheme.fgBlack, con.scheme.bgGray, width, ' ', '#');
  value.Set(common::ReadNumber(text));

  con.MoveCursor(place.column, place.row);
  con.SetBackground(con.scheme.bgBlue);
  con.WriteLine(common::Spaces(std::max(kNumberClear, width + 2)));
  con.MoveCursor(place.column, place.row);
  con.WriteLine(common::DecimalText(value.Get()));
  return exit_code;
}

char EditConfigField(console::Console& con, door::ConfigRecord& c, int field) {
  switch (field) {
    case 1: return EditText(con, c.SysOpName, {{23, 5}, 50, ' ', 55, false});
    case 2: return EditText(con, c.BbsName, {{23, 6}, 50, ' ', 55, false});
    case 3: return EditNumber(con, c.SysOpSecurityLevel, {33, 7});
    case 4: return EditText(con, c.RemoteEditPassword, {{33, 8}, 30, 'U', 35, true});
    case 5: return EditText(con, c.LogFileName, {{2, 11}, 60, 'U', 65, false});
    case 6: return EditText(con, c.DobbsBatPath, {{2, 14}, 60, 'U', 65, false});
    case 7: return EditNumber(con, c.HistoryDays, {45, 16});
    case 8: return EditNumber(con, c.MinRobMinutes, {45, 17});
    default: return EditNumber(con, c.MinRobKBytes, {45, 18});
  }
}

// Each row keeps to its screen row: a name of up to 60 characters would run
// past column 80 and push every later row down.
void WriteFormRow(console::Console& con, std::string_view label, std::string_view value = {}) {
  std::string row = std::string(label) + std::string(value);
  if (row.size() > kFormRowWidth) row.resize(kFormRowWidth);
  con.WriteLine(row);
}

void DrawConfigForm(console::Console& con, const door::ConfigRecord& c) {
  using common::DecimalText;
  WriteFormRow(con, "Use the Up and Down cursor keys to move between fields.");
  WriteFormRow(con, "Press F10 to exit.");
  WriteFormRow(con, "");
  WriteFormRow(con, "");
  WriteFormRow(con, "SysOp Name........... ", c.SysOpName.Get());
  WriteFormRow(con, "BBS Name............. ", c.BbsName.Get());
  WriteFormRow(con, "Sysop Security Level........... ", common::DecimalText(c.SysOpSecurityLevel.Get()));
  WriteFormRow(con, "Password for remote editing.... ", MaskOf(c.RemoteEditPassword));
  WriteFormRow(con, "");
  WriteFormRow(con, "Log filename (BLANK=none. Example: C:\\RA\\DEPOSIT.LOG)");
  WriteFormRow(con, ":", c.LogFileName.Get());
  WriteFormRow(con, "");
  WriteFormRow(con, "Path to DOBBS.BAT (BLANK=none.  Example: C:\\FD\\).");
  WriteFormRow(con, ":", c.DobbsBatPath.Get());
  WriteFormRow(con, "");
  WriteFormRow(con, "Number of days to keep transaction history. ", common::DecimalText(c.HistoryDays.Get()));
  WriteFormRow(con, "Minimum number of minutes required to rob.. ", common::DecimalText(c.MinRobMinutes.Get()));
  WriteFormRow(con, "Minimum number of KB required to rob....... ", common::DecimalText(c.MinRobKBytes.Get()));
  WriteFormRow(con, "");
}

}  // namespace

void ConfigEditor(console::Console& con) {
  if (!common::FileExists(door::kConfigFileName)) door::CreateConfigFile(config_record);
  door::ReadConfig(config_record);

  con.SetWindow(1, 1, console::kColumns, console::kRows);
  con.SetBackground(con.scheme.bgBlue);
  con.SetForeground(con.scheme.fgLightGray);
  con.ClearWindow();
  DrawConfigForm(con, config_record);

  int field = 1;
  for (;;) {
    const char exit_code = EditConfigField(con, config_record, field);
    if (exit_code == 'F') break;
    field += exit_code == 'U' ? -1 : 1;
    if (field < 1) field = kFieldCount;
    if (field > kFieldCount) field = 1;
  }

  con.MoveCursor(1, kQuestionRow);
  con.WriteText("Save changes? ");
  if (AskKey(con, "YN") == 'Y') door::WriteConfig(config_record);
}

}  // namespace editor
