#pragma once

namespace console {
class Console;
}

namespace editor {

// Edit Account (edit_mode true) and Create Account (false): finds the
// account by a piece of its name, or appends a new one at once, then edits
// it in the form of its seven fields; Edit asks before it saves, Create saves
// when the form is left.
void AccountEditor(console::Console& con, bool edit_mode);

}  // namespace editor
