#include "door/open_file_wait.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/file_descriptor.h"
#include "common/signals.h"
#include "door/leased_file.h"

namespace door {

namespace {

enum class Openers { kNone, kSome, kUnknown };

// Linux grants a write lease only on a file that no other descriptor has
// open, so taking one (and giving it back at once) answers the question
// without disturbing anybody.
Openers OtherOpeners(int fd) {
  switch (TryLease(fd, Hold::kInPlace)) {
    case LeaseTry::kTaken:
      fcntl(fd, F_SETLEASE, F_UNLCK);
      return Openers::kNone;
    case LeaseTry::kOthersOpen:
      return Openers::kSome;
    case LeaseTry::kUnavailable:
      break;
  }
  return Openers::kUnknown;
}

}  // namespace

bool WaitUntilNoOtherOpener(const common::FileDescriptor& fd, OpenerWait wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait.limit;
  Openers openers;
  while ((openers = OtherOpeners(fd.Get())) == Openers::kSome && std::chrono::steady_clock::now() < deadline)
    common::SleepUnlessAsked(std::chrono::milliseconds(5));
  if (openers == Openers::kUnknown) common::SleepUnlessAsked(wait.fallback);
  return openers == Openers::kNone;
}

}  // namespace door
