#include "door/leased_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "common/error.h"
#include "common/held_files.h"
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

int LeaseType(Hold hold) { return hold == Hold::kRewrite ? F_RDLCK : F_WRLCK; }

}  // namespace

LockTiming CloseWaitTiming() { return g_close_wait_timing; }

void SetCloseWaitTimingForTesting(LockTiming timing) { g_close_wait_timing = timing; }

std::string CloseWaitMessage(std::string_view name) {
  return "Waiting for another program to close " + std::string(name) + "...";
}

std::string NoLeaseMessage(std::string_view name) {
  return "Cannot tell whether another program has " + std::string(name) + " open; going on.";
}

LeaseTry TryLease(int fd, Hold hold) {
  // A program opening the file while the lease is held makes the kernel send
  // the break signal; SIGURG is ignored by default, unlike SIGIO, which
  // would end the program.
  if (fcntl(fd, F_SETSIG, SIGURG) != 0) return LeaseTry::kUnavailable;
  if (fcntl(fd, F_SETLEASE, LeaseType(hold)) == 0) return LeaseTry::kTaken;
  // EAGAIN: another descriptor has the file open (for writing, for a read
  // lease). Anything else (EACCES for a file of another user, EINVAL where
  // the file system or the kernel has no leases) means the host cannot tell.
  return (errno == EAGAIN || errno == EBUSY) ? LeaseTry::kOthersOpen : LeaseTry::kUnavailable;
}

CloseWait::CloseWait(std::string_view name, const LockWaitNotice& notice, LockTiming timing)
    : name_(name), notice_(notice), timing_(timing), start_(std::chrono::steady_clock::now()) {}

Lease CloseWait::Take(int fd, Hold hold) {
  // The lease's own descriptor, made first so that a failure leaves no lease.
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) common::ThrowSystemError(errno, name_, true);
  Lease lease(own, hold);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    // Every attempt of the run counts, not only the waits: a writer that
    // keeps breaking the rewrite's leases ends it at the limit too.
    const auto waited = std::chrono::steady_clock::now() - start_;
    if (waited >= timing_.give_up_after) common::ThrowError(common::kSharingViolation, name_);
    switch (TryLease(own, hold)) {
      case LeaseTry::kTaken:
        lease.Register();
        return lease;
      case LeaseTry::kUnavailable:
        lease.Release();
        TellNoLeaseOnce(name_, notice_);
        return lease;
      case LeaseTry::kOthersOpen:
        break;
    }
    if (!told_ && waited >= timing_.notice_after) {
      told_ = true;
      if (notice_) notice_(CloseWaitMessage(name_));
    }
    common::SleepUnlessAsked(pause);
    // Often: the door may open the file again soon after it closed it.
    pause = std::min(pause * 2, std::chrono::milliseconds(10));
  }
}

Lease::Lease(int fd, Hold hold) : fd_(fd), hold_(hold) {
  struct stat st;
  common::StatusOf(fd, st, "");
  file_ = common::IdentityOf(st);
}

void Lease::Register() {
  common::HoldFile(file_);
  registered_ = true;
}

Lease Lease::TryTake(int fd, Hold hold) {
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return {};
  Lease lease(own, hold);
  if (TryLease(own, hold) == LeaseTry::kTaken)
    lease.Register();
  else
    lease.Release();
  return lease;
}

Lease::Lease(Lease&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      hold_(other.hold_),
      file_(other.file_),
      registered_(std::exchange(other.registered_, false)) {}

Lease& Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    hold_ = other.hold_;
    file_ = other.file_;
    registered_ = std::exchange(other.registered_, false);
  }
  return *this;
}

Lease::~Lease() { Release(); }

bool Lease::Broken() const {
  if (fd_ < 0) return false;
  // After a break the kernel reports the type the lease is to become.
  return fcntl(fd_, F_GETLEASE) != LeaseType(hold_);
}

bool Lease::BrokenEvery(std::int64_t record_number) const {
  constexpr std::int64_t kRecordsPerCheck = 4096;
  return record_number > 0 && record_number % kRecordsPerCheck == 0 && Broken();
}

void Lease::Release() noexcept {
  if (fd_ < 0) return;
  // Closing the last descriptor of the open file would release it too; the
  // caller's own descriptor may still be open.
  fcntl(fd_, F_SETLEASE, F_UNLCK);
  if (registered_) common::LetGoOfFile(file_);
  registered_ = false;
  close(fd_);
  fd_ = -1;
}

}  // namespace door
