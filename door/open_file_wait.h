#pragma once

// A program that opened THEBANK.EXT before a posting run claimed it (renamed
// it to its work file) may still write a line through its open descriptor,
// and that line lands in the work file. The run can only hand such lines back
// once they are written, so before it looks at the work file for the last time
// it waits until no other program has that file open.

#include <chrono>

#include "common/file_descriptor.h"

namespace door {

struct OpenerWait {
  // How long to wait for the other programs to close the file.
  std::chrono::milliseconds limit{10000};
  // Where the host cannot tell whether others have the file open (a file of
  // another user, a file system without leases), one pause of this length
  // gives a program between its open and its write the time to finish.
  std::chrono::milliseconds fallback{250};
};

// True when no other open of the file of `fd` is left (descriptors that
// share `fd`'s open file do not count); false when the limit passed or the
// host could not tell. The question is asked of the descriptor the caller
// works through, so it is about the file the caller holds, whatever stands at
// its name.
bool WaitUntilNoOtherOpener(const common::FileDescriptor& fd, OpenerWait wait = {});

}  // namespace door
