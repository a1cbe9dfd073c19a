#pragma once

namespace console {
class Console;
}

namespace editor {

// Delete Account: the sysop picks one account by a piece of its name; every
// record of exactly that stored name goes, by a rewrite of the whole file.
void DeleteAccount(console::Console& con);

}  // namespace editor
