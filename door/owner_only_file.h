#pragma once

#include <string_view>

namespace door {

// Creates `name` empty (emptying a file of that name), readable and writable
// by its owner only. A file that already stood there with a wider mode is
// narrowed too, so nothing written afterwards is readable by others.
void CreateOwnerOnlyFile(std::string_view name);

}  // namespace door
