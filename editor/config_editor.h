#pragma once

namespace console {
class Console;
}
namespace door {
struct ConfigRecord;
}

namespace editor {

// Configuration: the form of DEPOSIT.CFG's nine settings, created with the
// defaults when it is missing; the file is written only after a Y to
// "Save changes? ".
void ConfigEditor(console::Console& con);

// The configuration's form: nine fields, each stored in `record` as it is
// left; F10 closes. Nothing is written to the file here.
void ConfigForm(console::Console& con, door::ConfigRecord& record);

}  // namespace editor
