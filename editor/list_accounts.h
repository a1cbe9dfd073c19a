#pragma once

namespace console {
class Console;
}

namespace editor {

// List Accounts: every account whose name holds the typed piece (or every
// account, for an empty one) with its minutes and KBytes, a page at a time.
void ListAccounts(console::Console& con);

}  // namespace editor
