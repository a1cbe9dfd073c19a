#pragma once

// The files this program holds leased (door/leased_file.h). Linux makes every
// open of a leased file wait until the holder lets go, the holder's own opens
// included: a second open of a file the program holds would wait on the
// program itself until the kernel's lease-break time, and then find its own
// lease gone. So the file layer refuses such an open at once, before it
// reaches the kernel, with an internal error that names the file: it is a
// fault of the program, never of what it finds on disk.

#include <string_view>

#include "common/file_descriptor.h"

namespace common {

void HoldFile(FileIdentity file);
void LetGoOfFile(FileIdentity file);

// RuntimeError kInternalError on `name` when the program holds `file`.
void RefuseIfHeld(FileIdentity file, std::string_view name);

}  // namespace common
