#include "door/writer_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "door/account.h"
#include "common/error.h"
#include "common/safe_open.h"
#include "common/output.h"
#include "common/signals.h"

namespace door {

namespace {

// Made when missing; never through another user's link, never a FIFO.
common::FileDescriptor OpenLockFile() {
  try {
    return common::SafeOpen(kLockFileName, O_RDWR, common::Creation::kExistingOrNew, 0666,
                            kLockFileName, true);
  } catch (const common::RuntimeError& error) {
    if (error.Code() != common::kAccessDenied) throw;
    // A lock file made by another user may be read-only to us; flock() needs
    // only an open descriptor. What was refused for its kind is refused
    // again, and then the first refusal is the one reported.
    try {
      return common::SafeOpen(kLockFileName, O_RDONLY, common::Creation::kExisting, 0,
                              kLockFileName, true);
    } catch (const common::RuntimeError&) {
      throw error;
    }
  }
}

// One lock per program (the programs run on one thread).
bool g_held = false;

// True when taken; false when another descriptor holds it.
bool TryLock(const common::FileDescriptor& fd) {
  for (;;) {
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) common::ThrowSystemError(errno, kLockFileName, true);
    common::LeaveIfAsked();
  }
}

}  // namespace

void PrintLockWaitMessage(std::string_view message) {
  common::WriteOutputLine(message);
  common::FlushOutput();
}

WriterLock::WriterLock(const LockWaitNotice& notice, LockTiming timing) {
  if (g_held)
    throw common::RuntimeError(common::kInternalError, "internal error (the writer lock taken twice)",
                               kLockFileName);
  common::FileDescriptor fd = OpenLockFile();
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  bool told = false;
  auto pause = std::chrono::milliseconds(1);
  while (!TryLock(fd)) {
    const auto waited = Clock::now() - start;
    // A signal that asks the program to leave ends the wait (nothing has
    // been changed yet), here or in the sleep.
    common::LeaveIfAsked();
    if (waited >= timing.give_up_after) common::ThrowError(common::kLockViolation, kAccountFileName);
    if (!told && waited >= timing.notice_after) {
      told = true;
      if (notice) notice(kLockWaitMessage);
    }
    common::SleepUnlessAsked(pause);
    // Short at first, so that a writer that is about to finish costs little.
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  // Closing the only descriptor, when the lock goes, releases it.
  fd_ = std::move(fd);
  g_held = true;
}

WriterLock::~WriterLock() { g_held = false; }

}  // namespace door
