#pragma once

namespace console {
class Console;
}

namespace editor {

// Configuration: the form of DEPOSIT.CFG's nine settings, created with the
// defaults when it is missing; the file is written only after a Y to
// "Save changes? ".
void ConfigEditor(console::Console& con);

}  // namespace editor
