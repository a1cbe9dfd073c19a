/*
 * Runs file changes given as callbacks and turns one failure, a sharing violation, into a message
 * and a false result. The save question loops on that result until the save succeeds or the answer
 * is N, while the other caller tries once and pauses.
 */
#include "editor/save_question.h"

#include <string>

#include "common/error.h"
#include "console/console.h"
#include "editor/sysop_questions.h"

namespace editor {

namespace {

// False when `change` stopped because another program kept its file open;
// the line then tells the sysop which file.
bool Changed(console::Console& con, std::string_view what, const std::function<void()>& change) {
  try {
    change();
    return true;
  } catch (const common::RuntimeError& error) {
    // Every other error goes on to the caller, so false has this one meaning.
    if (error.Code() != common::kSharingViolation) throw;
    con.WriteLine(std::string(what) + ": another program still has " + error.File() + " open.");
    con.Present();
    return false;
  }
}

}  // namespace

door::LockWaitNotice ScreenLockNotice(console::Console& con) {
  return [&con](std::string_view message) {
    con.WriteLine(message);
    con.Present();
  };
}

bool SaveWhenAnswered(console::Console& con, int column, int row, std::string_view question,
                      const std::function<void()>& save) {
  for (;;) {
    // Set again on each turn, because the failure message has moved the cursor.
    con.MoveCursor(column, row);
    con.WriteText(question);
    if (AskKey(con, "YN") == 'N') return false;
    if (Changed(con, "Not saved", save)) return true;
  }
}

bool ChangeUnlessHeldOpen(console::Console& con, std::string_view what, const std::function<void()>& change) {
  if (Changed(con, what, change)) return true;
  con.Pause(1000);
  return false;
}

}  // namespace editor
