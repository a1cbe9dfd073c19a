/*
 * Builds the prompts on one whole-key read, so a caller never sees half of an extended key. AskKey
 * loops over that read until a key fits, and AskAboutMatch adds the coloured text and the echo
 * around it.
 */
#include "editor/sysop_questions.h"

#include "door/account.h"
#include "common/text.h"
#include "console/console.h"
#include "console/edit_field.h"

namespace editor {

namespace {

// One whole key: the character, or 0 for an extended key (its second code
// read and dropped).
int ReadWholeKey(console::Console& con) {
  int code = con.ReadKeyCode();
  // Left unread, the second code would come back from the next read as a key of its own.
  if (code == 0) con.ReadKeyCode();
  return code;
}

}  // namespace

std::string AskForName(console::Console& con, std::string_view prompt) {
  con.WriteText(prompt);
  std::string typed;
  console::EditField(con, typed, con.scheme.fgBlack, con.scheme.bgGray,
                     static_cast<int>(door::kAccountNameLength), ' ',
                     console::FieldMode::kProper);
  return typed;
}

char AskKey(console::Console& con, std::string_view answers) {
  for (;;) {
    int code = ReadWholeKey(con);
    if (code == 0) continue;
    // Only the typed key is raised, so `answers` must be given in capitals: "y" matches "YN" but
    // would never match "yn".
    char answer = common::UpperChar(static_cast<char>(code));
    if (answers.find(answer) != std::string_view::npos) return answer;
  }
}

void WaitForKey(console::Console& con) { ReadWholeKey(con); }

char AskAboutMatch(console::Console& con, const door::AccountRecord& record,
                   std::string_view question) {
  con.SetForeground(con.scheme.fgWhite);
  con.WriteText("Match found: ");
  con.SetForeground(con.scheme.fgLightRed);
  con.WriteText(record.Name.Get());
  con.SetForeground(con.scheme.fgYellow);
  con.WriteText(question);
  char answer = AskKey(con, "YNQ");
  con.WriteChar(common::LowerChar(answer));
  con.WriteLine();
  return answer;
}

}  // namespace editor
