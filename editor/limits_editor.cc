#include "editor/limits_editor.h"

#include <string>

#include "common/text.h"
#include "console/console.h"
#include "console/keys.h"
#include "editor/limit_record_form.h"
#include "editor/save_question.h"
#include "door/limits_file.h"
#include "editor/sysop_questions.h"

namespace editor {

namespace {

constexpr const char* kTitle =
    "Limits Editor    INS=Insert AFTER current   ENTER=Edit   DEL=Delete    F10=Exit";
// The captions stand over the row text's columns; 196 is the single line.
constexpr const char* kHeader =
    "\xC4[Sec]\xC4[MTD]\xC4[MTW]\xC4[MBD]\xC4[MBW]\xC4[MTB]\xC4[MBB]\xC4[MTT]\xC4[MBT]"
    "\xC4\xC4[TC]\xC4\xC4[BC]\xC4\xC4[MORE...]\xC4\xC4";
constexpr int kRowWidth = 79;
constexpr int kListTop = 3;
constexpr int kListBottom = 24;
// Rows 3 to 24 give 22 list rows. Inside the list window they are numbered 1 to 22, which is the
// range of bar_row_.
constexpr int kListRows = kListBottom - kListTop + 1;

// The whole run's table; loaded afresh at every opening.
door::LimitTable limit_table;

// Pads the row to the full 79 characters so that the bar's background reaches the end of the row.
// The count of blanks cannot go below zero, because LimitRowText cuts its text to the same width.
std::string BarText(const door::LimitRecord& record) {
  std::string text = LimitRowText(record);
  return text + common::Spaces(kRowWidth - static_cast<int>(text.size()));
}

// One visit of the list: the bar's place and the flags that end a pass.
class LimitsList {
 public:
  LimitsList(console::Console& con, door::LimitTable& table) : con_(con), table_(table) {}

  // Runs list passes until F10.
  void Run() {
    while (!leave_) RunPass();
  }

 private:
  // Needs at least one record in the table: the bar is drawn on record 1 without a look at the
  // count.
  void RunPass() {
    const console::ColorScheme& s = con_.scheme;
    // The previous pass left the smaller list window in force, so the full screen has to come back
    // before the title and the bottom line are drawn.
    con_.SetWindow(1, 1, console::kColumns, console::kRows);
    con_.SetForeground(s.fgWhite);
    con_.SetBackground(s.bgBlue);
    con_.ClearWindow();
    con_.WriteLine(kTitle);
    con_.WriteLine(kHeader);
    con_.MoveCursor(1, console::kRows);
    con_.WriteText(common::Replicate(kRowWidth, '\xC4'));

    con_.SetWindow(1, kListTop, console::kColumns, kListBottom);
    con_.SetForeground(s.fgLightGray);
    for (int r = 1; r <= table_.count && r <= kListRows; ++r) {
      con_.MoveCursor(1, r);
      con_.WriteText(LimitRowText(table_.Record(r)));
    }

    current_ = 1;
    bar_row_ = 1;
    redraw_ = false;
    while (!redraw_) {
      DrawBarRow(s.fgWhite, s.bgBlack);
      int key;
      // Only Enter (13) and the 0 that announces an extended key get through; other keys are
      // dropped without redrawing the bar.
      do key = con_.ReadKeyCode();
      while (key != 13 && key != 0);
      if (key == 13) {
        redraw_ = true;
        LimitRecordForm(con_, table_.Record(current_));
      } else {
        // Repaints the row as an ordinary one before current_ and bar_row_ change, since
        // DrawBarRow finds its row through them. It also leaves the list colours in force for the
        // scroll or inserted line that may follow.
        DrawBarRow(s.fgLightGray, s.bgBlue);
        ActOnExtendedKey(con_.ReadKeyCode());
      }
    }
  }

  void DrawBarRow(int fg, int bg) {
    con_.SetForeground(fg);
    con_.SetBackground(bg);
    con_.MoveCursor(1, bar_row_);
    con_.WriteText(BarText(table_.Record(current_)));
  }

  // The list moves with the window's own scroll and blank-line operations;
  // only the rows the bar leaves and enters are written.
  void ScrollListUp() {
    con_.MoveCursor(console::kColumns, kListRows);
    con_.WriteLine();
  }

  // Keeps current_ and bar_row_ in step: the record on the top row is current_ - bar_row_ + 1, so
  // record 30 on row 22 means that record 9 is on top. The newly chosen row is not written here
  // but by the next turn of the loop in RunPass.
  void ActOnExtendedKey(int scan) {
    switch (scan) {
      case console::keys::kUp.scan:
        if (current_ == 1) break;
        if (bar_row_ == 1) {
          con_.MoveCursor(1, 1);
          con_.InsertLine();
        } else {
          --bar_row_;
        }
        --current_;
        break;
      case console::keys::kDown.scan:
        if (current_ == table_.count) break;
        ++current_;
        if (bar_row_ == kListRows)
          ScrollListUp();
        else
          ++bar_row_;
        break;
      case console::keys::kIns.scan:
        if (table_.count >= door::kLimitTableCapacity) break;
        if (bar_row_ == kListRows)
          ScrollListUp();
        else
          ++bar_row_;
        // The blank line pushes the rows below down by one, so the list on screen already matches
        // the table once the bar fills the gap.
        con_.MoveCursor(1, bar_row_);
        con_.InsertLine();
        ++table_.count;
        ++current_;
        // Copies from the end downwards so that no record is overwritten before it has moved.
        // Inserting after record 2 of 5 makes the count 6 and current_ 3; 5 goes to 6, 4 to 5 and
        // 3 to 4, and record 3 is then filled.
        for (int n = table_.count; n > current_; --n) table_.Record(n) = table_.Record(n - 1);
        table_.Record(current_) = door::InsertedLimits();
        break;
      case console::keys::kDel.scan:
        // The base record is never deleted.
        if (current_ == 1) break;
        for (int n = current_; n < table_.count; ++n) table_.Record(n) = table_.Record(n + 1);
        --table_.count;
        redraw_ = true;
        break;
      case console::keys::kF10.scan:
        leave_ = true;
        redraw_ = true;
        break;
      default:
        break;
    }
  }

  console::Console& con_;
  door::LimitTable& table_;
  int current_ = 1;
  int bar_row_ = 1;
  bool leave_ = false;
  bool redraw_ = false;
};

}  // namespace

std::string LimitRowText(const door::LimitRecord& record) {
  const common::Int32LE door::LimitRecord::*const listed[] = {
      &door::LimitRecord::SecurityLevel,    &door::LimitRecord::MaxTimeDeposit,   &door::LimitRecord::MaxTimeWithdraw,
      &door::LimitRecord::MaxKByteDeposit,  &door::LimitRecord::MaxKByteWithdraw, &door::LimitRecord::MaxTimeBalance,
      &door::LimitRecord::MaxKByteBalance,  &door::LimitRecord::MaxTimeTransfer,  &door::LimitRecord::MaxKByteTransfer,
      &door::LimitRecord::TimeCost,         &door::LimitRecord::KByteCost,
  };
  std::string text = " ";
  for (const auto field : listed) {
    if (field != listed[0]) text += ' ';
    text += common::DecimalText((record.*field).Get(), 5);
  }
  if (record.AutoAccount != 0) text += "   AUTO";
  // The normal row is 66 characters, or 73 with AUTO; values of more than five digits can push it
  // past the limit.
  if (text.size() > kRowWidth) text.resize(kRowWidth);
  return text;
}

void LimitsEditor(console::Console& con) {
  door::LoadLimits(limit_table);
  LimitsList(con, limit_table).Run();

  con.SetWindow(1, 1, console::kColumns, console::kRows);
  con.SetForeground(con.scheme.fgWhite);
  con.SetBackground(con.scheme.bgBlue);
  con.ClearWindow();
  // After N the edits stay in limit_table only until the next opening loads it again.
  SaveWhenAnswered(con, 1, 1, "Save your changes? ",
                   [&con] { door::SaveLimits(limit_table, ScreenLockNotice(con)); });
}

}  // namespace editor
