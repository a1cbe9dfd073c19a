#pragma once

// The screens of the tillkeep editor, one per main-menu entry. Each writes only
// to the console's screen model and reads keys only through it.

namespace console {
class Console;
}

namespace editor {

void AccountEditor(console::Console& con, bool edit_mode);  // entries 1 and 3
void DeleteAccount(console::Console& con);                  // entry 2
void ListAccounts(console::Console& con);                   // entry 4
void LimitsEditor(console::Console& con);                   // entry 5
void ConfigEditor(console::Console& con);                   // entry 6

}  // namespace editor
