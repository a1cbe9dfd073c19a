#pragma once

// One writer of DEPOSIT.DAT at a time. tillpost, the maintenance run and the
// editor's saves all change DEPOSIT.DAT, and a rewrite replaces the file by a
// rename, so a lock on DEPOSIT.DAT itself would be left behind on the old
// file. The lock is therefore taken on a file of its own beside it,
// "DEPOSIT.LCK" in the current directory, created (empty) when missing and
// never removed: removing it would let a waiting program lock a file that a
// newcomer no longer sees. The lock is an advisory flock(), which the kernel
// drops when its holder ends in any way, a crash or SIGKILL included, so a
// stale lock cannot exist. It is held only while a program writes: never
// while the editor waits for a key.

#include <chrono>
#include <functional>
#include <string_view>

#include "common/file_descriptor.h"

namespace door {

inline constexpr const char* kLockFileName = "DEPOSIT.LCK";
inline constexpr std::string_view kLockWaitMessage =
    "Waiting for another program to finish with DEPOSIT.DAT...";

// Shows kLockWaitMessage to the user; called at most once per wait. The batch
// tools print it as a plain line (PrintLockWaitMessage); the editor shows it
// on its screen.
using LockWaitNotice = std::function<void(std::string_view message)>;
void PrintLockWaitMessage(std::string_view message);

struct LockTiming {
  std::chrono::milliseconds notice_after{1000};
  std::chrono::milliseconds give_up_after{60000};
};

// Held from construction to destruction; it only locks. A lock that stays
// taken for give_up_after raises RuntimeError 33 (lock violation) on
// DEPOSIT.DAT, before the caller has changed anything. Every writer then
// finishes, as its own next step, a posting run that stopped after its
// journal was complete (FinishPendingJournal, door/deposit_journal.h), so that
// it finds DEPOSIT.DAT whole. A program takes it once: a second WriterLock
// while one is held would wait for itself, and is refused at once with an
// internal error.
class WriterLock {
 public:
  explicit WriterLock(const LockWaitNotice& notice = PrintLockWaitMessage, LockTiming timing = {});
  ~WriterLock();
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

 private:
  common::FileDescriptor fd_;
};

}  // namespace door
