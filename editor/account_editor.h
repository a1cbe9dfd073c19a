#pragma once

namespace console {
class Console;
}
namespace door {
struct AccountRecord;
}

namespace editor {

// Edit Account (edit_mode true) and Create Account (false): finds the
// account by a piece of its name, or appends a new one at once, then edits
// it in the form of its seven fields; Edit asks before it saves, Create saves
// when the form is left.
void AccountEditor(console::Console& con, bool edit_mode);

// The account's form: its name, which is never changed, and seven fields,
// each stored in `record` as it is left; F10 closes. Nothing is written to
// the file here.
void AccountForm(console::Console& con, door::AccountRecord& record);

}  // namespace editor
