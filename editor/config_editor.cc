#include "editor/config_editor.h"

#include "common/dos_path.h"
#include "console/console.h"
#include "editor/form.h"
#include "door/config_file.h"
#include "editor/save_question.h"
#include "editor/sysop_questions.h"

namespace editor {

namespace {

using console::FieldMode;
using door::ConfigRecord;

constexpr int kQuestionRow = 20;
// Shown for each character of the password, which never reaches the screen.
constexpr char kPasswordMask = '*';
// Seven blanks wipe a number of five digits and its field.
constexpr int kNumberClear = 7;

// The whole run's copy of DEPOSIT.CFG; read afresh at every opening.
ConfigRecord config_record;

// Texts are stored trimmed; in the fields of mode "U" a text that is only
// passed through is stored in upper case.
constexpr FormField<ConfigRecord> kFields[] = {
    TextField<&ConfigRecord::SysOpName, Trim::kYes>("SysOp Name........... ", 5, 50, FieldMode::kAsTyped, 55),
    TextField<&ConfigRecord::BbsName, Trim::kYes>("BBS Name............. ", 6, 50, FieldMode::kAsTyped, 55),
    NumberField<&ConfigRecord::SysOpSecurityLevel>("Sysop Security Level........... ", 7, 5, FieldMode::kNumeric, kNumberClear),
    MaskedField<&ConfigRecord::RemoteEditPassword, kPasswordMask>("Password for remote editing.... ", 8, 30, FieldMode::kUpper, 35),
    TextField<&ConfigRecord::LogFileName, Trim::kYes>(":", 11, 60, FieldMode::kUpper, 65),
    TextField<&ConfigRecord::DobbsBatPath, Trim::kYes>(":", 14, 60, FieldMode::kUpper, 65),
    NumberField<&ConfigRecord::HistoryDays>("Number of days to keep transaction history. ", 16, 5, FieldMode::kNumeric, kNumberClear),
    NumberField<&ConfigRecord::MinRobMinutes>("Minimum number of minutes required to rob.. ", 17, 5, FieldMode::kNumeric, kNumberClear),
    NumberField<&ConfigRecord::MinRobKBytes>("Minimum number of KB required to rob....... ", 18, 5, FieldMode::kNumeric, kNumberClear),
};

constexpr FormText kTexts[] = {
    {10, "Log filename (BLANK=none. Example: C:\\RA\\DEPOSIT.LOG)"},
    {13, "Path to DOBBS.BAT (BLANK=none.  Example: C:\\FD\\)."},
};

constexpr Form<ConfigRecord> kForm{&console::ColorScheme::fgLightGray, kTexts, 19, kFields};

}  // namespace

void ConfigForm(console::Console& con, door::ConfigRecord& record) { RunForm(con, kForm, record); }

void ConfigEditor(console::Console& con) {
  if (!common::FileExists(door::kConfigFileName)) door::CreateConfigFile(config_record);
  door::ReadConfig(config_record);

  ConfigForm(con, config_record);

  SaveWhenAnswered(con, 1, kQuestionRow, "Save changes? ",
                   [&con] { door::WriteConfig(config_record, ScreenLockNotice(con)); });
}

}  // namespace editor
