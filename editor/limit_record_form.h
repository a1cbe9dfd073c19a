#pragma once

namespace console {
class Console;
}

namespace door {
struct LimitRecord;
}

namespace editor {

// The full-screen form of one limit record: sixteen fields, Up and Down move
// between them (wrapping round), F10 closes. Each value is stored in the
// record as its field is left; nothing is written to the file here.
void LimitRecordForm(console::Console& con, door::LimitRecord& record);

}  // namespace editor
