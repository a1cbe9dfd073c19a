/*
 * Lets the sysop browse, edit, insert and delete limit records in memory, then writes them out if
 * the answer is Y. LimitsEditor fills limit_table, hands it to LimitsList and saves that same
 * table afterwards. Within the list, Run repeats RunPass until leave_ is set; redraw_ ends one
 * pass, and the next paints everything again with the bar on the first record. Up, Down and Ins
 * stay within a pass and shift the rows already on the screen.
 */
#include "maint/limits_editor.h"

#include <string>

#include "common/text.h"
#include "console/console.h"
#include "console/keys.h"
#include "maint/limit_record_form.h"
#include "maint/limits_file.h"
#include "maint/screens.h"
#include "maint/sysop_questions.h"

namespace maint {

namespace {

constexpr const char* kTitle =
    "Limits Editor    INS=Insert AFTER current   ENTER=Edit   DEL=Delete    F10=Exit";
// The captions stand over the row text's columns; 196 is the single line.
constexpr const char* kHeader =
    "\xC4[Sec]\xC4[MTD]\xC4[MTW]\xC4[MBD]\xC4[MBW]\xC4[MTB]\xC4[MBB]\xC4[MTT]\xC4[MBT]"
    "\xC4\xC4[TC]\xC4\xC4[BC]\xC4\xC4[MORE...]\xC4\xC4";
// The title and the caption line are 79 characters long as well, so a change of width touches all
// three.
constexpr int kRowWidth = 79;
constexpr int kListTop = 3;
constexpr int kListBottom = 24;
constexpr int kListRows = kListBottom - kListTop + 1;

// The whole run's table; loaded afresh at every opening.
LimitTable limit_table;

// Gives the text under the bar, filled with blanks to 79 characters. That also covers whatever a
// longer earlier text left on the row.
std::string BarText(const LimitRecord& record) {
  std::string text = LimitRowText(record);
  return text + common::Spaces(kRowWidth - static_cast<int>(text.size()));
}

// One visit of the list: the bar's place and the flags that end a pass.
class LimitsList {
 public:
  LimitsList(console::Console& con, LimitTable& table) : con_(con), table_(table) {}

  // Runs list passes until F10.
  void Run() {
    while (!leave_) RunPass();
  }

 private:
  void RunPass() {
    const console::ColorScheme& s = con_.scheme;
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
    // Stops at the end of the table or of the window, whichever comes first: 5 records fill five
    // rows, and 40 fill only 22.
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
      do key = con_.ReadKeyCode();
      while (key != 13 && key != 0);
      if (key == 13) {
        // The form takes over the screen, so the list has to be painted anew when it returns.
        redraw_ = true;
        LimitRecordForm(con_, table_.Record(current_));
      } else {
        DrawBarRow(s.fgLightGray, s.bgBlue);
        // The second code of the extended key is read here in every case; left unread, it would be
        // taken for a key of its own on the next turn.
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
    // Ending a line on the window's last row makes the window scroll, which moves the rows up by
    // one and leaves the bottom row free for the bar.
    con_.MoveCursor(console::kColumns, kListRows);
    con_.WriteLine();
  }

  void ActOnExtendedKey(int scan) {
    switch (scan) {
      case console::kScanUp:
        if (current_ == 1) break;
        // On the top row the bar stays where it is and the list moves down beneath it; the blank
        // first row is then filled with the record before.
        if (bar_row_ == 1) {
          con_.MoveCursor(1, 1);
          con_.InsertLine();
        } else {
          --bar_row_;
        }
        --current_;
        break;
      case console::kScanDown:
        if (current_ == table_.count) break;
        ++current_;
        if (bar_row_ == kListRows)
          ScrollListUp();
        else
          ++bar_row_;
        break;
      case console::kScanIns:
        // Checked before the screen or the table is touched, so Ins on a full table changes
        // nothing.
        if (table_.count >= kLimitTableCapacity) break;
        // The new record goes below the current one, so the bar first needs a row there: the next
        // one down, or the bottom row after a scroll.
        if (bar_row_ == kListRows)
          ScrollListUp();
        else
          ++bar_row_;
        con_.MoveCursor(1, bar_row_);
        con_.InsertLine();
        ++table_.count;
        ++current_;
        for (int n = table_.count; n > current_; --n) table_.Record(n) = table_.Record(n - 1);
        table_.Record(current_) = InsertedLimits();
        break;
      case console::kScanDel:
        // The base record is never deleted.
        if (current_ == 1) break;
        // Closes the gap from the front: deleting record 2 of 5 moves 3, 4 and 5 down to 2, 3 and
        // 4, and the count becomes 4. Deleting the last record copies nothing.
        for (int n = current_; n < table_.count; ++n) table_.Record(n) = table_.Record(n + 1);
        --table_.count;
        redraw_ = true;
        break;
      case console::kScanF10:
        // Both flags are needed: redraw_ ends the inner loop of RunPass, and leave_ keeps Run from
        // starting another pass.
        leave_ = true;
        redraw_ = true;
        break;
      default:
        break;
    }
  }

  console::Console& con_;
  LimitTable& table_;
  int current_ = 1;
  int bar_row_ = 1;
  bool leave_ = false;
  bool redraw_ = false;
};

}  // namespace

// Lists only part of the record: the robbery attempts and odds are left to the form, and
// AutoAccount shows as a word rather than a number.
std::string LimitRowText(const LimitRecord& record) {
  const common::Int32LE LimitRecord::*const listed[] = {
      &LimitRecord::SecurityLevel,    &LimitRecord::MaxTimeDeposit,   &LimitRecord::MaxTimeWithdraw,
      &LimitRecord::MaxKByteDeposit,  &LimitRecord::MaxKByteWithdraw, &LimitRecord::MaxTimeBalance,
      &LimitRecord::MaxKByteBalance,  &LimitRecord::MaxTimeTransfer,  &LimitRecord::MaxKByteTransfer,
      &LimitRecord::TimeCost,         &LimitRecord::KByteCost,
  };
  std::string text = " ";
  for (const auto field : listed) {
    // The leading blank already stands before the first value, so the separator starts with the
    // second one. That keeps each value under its caption.
    if (field != listed[0]) text += ' ';
    text += common::DecimalText((record.*field).Get(), 5);
  }
  if (record.AutoAccount != 0) text += "   AUTO";
  if (text.size() > kRowWidth) text.resize(kRowWidth);
  return text;
}

void LimitsEditor(console::Console& con) {
  LoadLimits(limit_table);
  LimitsList(con, limit_table).Run();

  // The list leaves its window at rows 3 to 24; without the full window the clearing would miss
  // the title and the bottom line.
  con.SetWindow(1, 1, console::kColumns, console::kRows);
  con.SetForeground(con.scheme.fgWhite);
  con.SetBackground(con.scheme.bgBlue);
  con.ClearWindow();
  con.WriteText("Save your changes? ");
  // AskKey returns only Y or N, and N leaves the file as it was.
  if (AskKey(con, "YN") == 'Y') SaveLimits(limit_table);
}

}  // namespace maint
