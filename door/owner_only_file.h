#pragma once

#include <string_view>

namespace door {

// Creates `name`, a new empty file readable and writable by its owner only,
// so nothing written into it is ever readable by others. Anything that stands
// at the name already (a file made meanwhile, a link) is error 5 and stays as
// it was.
void CreateOwnerOnlyFile(std::string_view name);

}  // namespace door
