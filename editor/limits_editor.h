#pragma once

#include <string>

namespace door {
struct LimitRecord;
}

namespace editor {

// A record's row in the limits list: the eleven listed fields at five
// columns each under the header's captions, then "   AUTO" for an auto
// account; cut to 79 characters so that a record keeps to one row.
std::string LimitRowText(const door::LimitRecord& record);

}  // namespace editor
