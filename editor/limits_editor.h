#pragma once

#include <string>

namespace console {
class Console;
}
namespace door {
struct LimitRecord;
}

namespace editor {

// Setup Limits: DEPOSIT.SEC as a scrolling list of its records, with Ins, Del
// and Enter (the record's form); F10 asks whether to save. Every change is
// made in the whole run's table; the file is written only after a Y.
void LimitsEditor(console::Console& con);

// A record's row in the limits list: the eleven listed fields at five
// columns each under the header's captions, then "   AUTO" for an auto
// account; cut to 79 characters so that a record keeps to one row.
std::string LimitRowText(const door::LimitRecord& record);

}  // namespace editor
