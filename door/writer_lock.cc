#include "door/writer_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "door/account.h"
#include "door/deposit_journal.h"
#include "common/error.h"
#include "common/output.h"

namespace door {

namespace {

int OpenLockFile() {
  int fd;
  do {
    fd = ::open(kLockFileName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  } while (fd < 0 && errno == EINTR);
  // A lock file made by another user may be read-only to us; flock() needs
  // only an open descriptor.
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    const int err = errno;
    do {
      fd = ::open(kLockFileName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) errno = err;
  }
  if (fd < 0) common::ThrowSystemError(errno, kLockFileName, true);
  return fd;
}

// True when taken; false when another descriptor holds it.
bool TryLock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) {
      int err = errno;
      ::close(fd);
      common::ThrowSystemError(err, kLockFileName, true);
    }
  }
}

}  // namespace

void PrintLockWaitMessage(std::string_view message) {
  common::WriteOutputLine(message);
  common::FlushOutput();
}

WriterLock::WriterLock(const LockWaitNotice& notice, LockTiming timing) {
  int fd = OpenLockFile();
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  bool told = false;
  auto pause = std::chrono::milliseconds(1);
  while (!TryLock(fd)) {
    const auto waited = Clock::now() - start;
    if (waited >= timing.give_up_after) {
      ::close(fd);
      common::ThrowError(common::kLockViolation, kAccountFileName);
    }
    if (!told && waited >= timing.notice_after) {
      told = true;
      try {
        if (notice) notice(kLockWaitMessage);
      } catch (...) {
        ::close(fd);
        throw;
      }
    }
    std::this_thread::sleep_for(pause);
    // Short at first, so that a writer that is about to finish costs little.
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
  // A posting run that stopped after its journal was complete is finished
  // first, so that every holder finds DEPOSIT.DAT whole.
  try {
    FinishPendingJournal();
  } catch (...) {
    ::close(fd);
    throw;
  }
  fd_ = fd;
}

WriterLock::~WriterLock() {
  // Closing the only descriptor releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace door
