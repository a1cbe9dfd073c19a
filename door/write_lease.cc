#include "door/write_lease.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "common/error.h"
#include "common/signals.h"

namespace door {

namespace {

// The host's answer "no lease here" is given once per file and run: the
// maintenance run leases three files, the editor one at every save.
void TellNoLeaseOnce(const std::string& name, const LockWaitNotice& notice) {
  static std::set<std::string> told;
  if (!told.insert(name).second) return;
  if (notice) notice(NoLeaseMessage(name));
}

LockTiming g_close_wait_timing;

}  // namespace

LockTiming CloseWaitTiming() { return g_close_wait_timing; }

void SetCloseWaitTimingForTesting(LockTiming timing) { g_close_wait_timing = timing; }

std::string CloseWaitMessage(std::string_view name) {
  return "Waiting for another program to close " + std::string(name) + "...";
}

std::string NoLeaseMessage(std::string_view name) {
  return "Cannot tell whether another program has " + std::string(name) + " open; going on.";
}

LeaseTry TryWriteLease(int fd) {
  // A program opening the file while the lease is held makes the kernel send
  // the break signal; SIGURG is ignored by default, unlike SIGIO, which
  // would end the program.
  if (fcntl(fd, F_SETSIG, SIGURG) != 0) return LeaseTry::kUnavailable;
  if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) return LeaseTry::kTaken;
  // EAGAIN: another descriptor has the file open. Anything else (EACCES for
  // a file of another user, EINVAL where the file system or the kernel has no
  // leases) means the host cannot tell.
  return (errno == EAGAIN || errno == EBUSY) ? LeaseTry::kOthersOpen : LeaseTry::kUnavailable;
}

CloseWait::CloseWait(std::string_view name, const LockWaitNotice& notice, LockTiming timing)
    : name_(name), notice_(notice), timing_(timing), start_(std::chrono::steady_clock::now()) {}

WriteLease CloseWait::Take(int fd) {
  // The lease's own descriptor, made first so that a failure leaves no lease.
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) common::ThrowSystemError(errno, name_, true);
  WriteLease lease(own);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    switch (TryWriteLease(own)) {
      case LeaseTry::kTaken:
        return lease;
      case LeaseTry::kUnavailable:
        lease.Release();
        TellNoLeaseOnce(name_, notice_);
        return lease;
      case LeaseTry::kOthersOpen:
        break;
    }
    const auto waited = std::chrono::steady_clock::now() - start_;
    if (waited >= timing_.give_up_after) common::ThrowError(common::kSharingViolation, name_);
    if (!told_ && waited >= timing_.notice_after) {
      told_ = true;
      if (notice_) notice_(CloseWaitMessage(name_));
    }
    common::SleepUnlessAsked(pause);
    // Often: the door may open the file again soon after it closed it.
    pause = std::min(pause * 2, std::chrono::milliseconds(10));
  }
}

WriteLease WriteLease::TryTake(int fd) {
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return {};
  WriteLease lease(own);
  if (TryWriteLease(own) != LeaseTry::kTaken) lease.Release();
  return lease;
}

WriteLease::WriteLease(WriteLease&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

WriteLease& WriteLease::operator=(WriteLease&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

WriteLease::~WriteLease() { Release(); }

bool WriteLease::Broken() const {
  if (fd_ < 0) return false;
  // After a break the kernel reports the type the lease is to become.
  return fcntl(fd_, F_GETLEASE) != F_WRLCK;
}

void WriteLease::Release() noexcept {
  if (fd_ < 0) return;
  // Closing the last descriptor of the open file would release it too; the
  // caller's own descriptor may still be open.
  fcntl(fd_, F_SETLEASE, F_UNLCK);
  close(fd_);
  fd_ = -1;
}

}  // namespace door
