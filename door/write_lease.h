#pragma once

// Nobody else has the file open. The door (often a DOS program under an
// emulator, whose every DOS handle is an open descriptor of the real file)
// reads a record, changes it and writes it back through a descriptor it may
// keep for a whole session. A tool that replaced the file meanwhile would
// leave the door writing into the old, unlinked file, and one that wrote in
// place would overwrite what the door wrote since the tool read. On DOS a
// sharing violation stopped the first; here Linux's write lease stops both:
// - it is granted only while no other descriptor has the file open, so
//   taking it is the wait for the door to close the file;
// - while it is held, another program's open of the file waits in the kernel
//   until the holder lets go (or the kernel's lease-break time passes,
//   /proc/sys/fs/lease-break-time, 45 s unless the host changed it), and the
//   holder is told the lease is "broken": it must finish promptly or, if it
//   has not yet renamed a replacement over the file, give the attempt up.
//
// The lease belongs to the open file, not to a name, so it is taken on the
// descriptor that reads the file; a second open of the file by the holder
// itself would wait on its own lease.
//
// Where the host cannot lease (a file of another user without CAP_LEASE, a
// network file system, a kernel without leases), the programs say so once and
// go on as if the file were free.
//
// No signal handler is involved: the kernel's break notice is sent as SIGURG,
// whose default action is to ignore it, and the holder asks F_GETLEASE
// (common/signals.h). An exit signal ends the wait like the writer lock's.

#include <chrono>
#include <string>
#include <string_view>

#include "common/record_file.h"
#include "door/writer_lock.h"

namespace door {

// «Waiting for another program to close DEPOSIT.DAT...»
std::string CloseWaitMessage(std::string_view name);
// «Cannot tell whether another program has DEPOSIT.DAT open; going on.»
std::string NoLeaseMessage(std::string_view name);

enum class LeaseTry { kTaken, kOthersOpen, kUnavailable };

// One attempt at a write lease on `fd`, without waiting.
LeaseTry TryWriteLease(int fd);

class WriteLease;

// The limits a CloseWait takes unless given its own: the writer lock's (the
// message after a second, the stop after a minute). A test shortens them
// for a whole program run.
LockTiming CloseWaitTiming();
void SetCloseWaitTimingForTesting(LockTiming timing);

// One wait for a file's other openers, which may take several leases in turn
// (a replacement given up because its lease broke is tried again): the
// waiting message is given at most once, and the limit counts from the first
// try. Past timing.give_up_after it raises RuntimeError 32 (sharing
// violation) on `name`.
class CloseWait {
 public:
  explicit CloseWait(std::string_view name, const LockWaitNotice& notice = PrintLockWaitMessage,
                     LockTiming timing = CloseWaitTiming());
  // Waits until nobody else has the file of `fd` open, then holds a lease on
  // it.
  WriteLease Take(int fd);
  // The same for an open record file, which is then measured again: the
  // program that had it open may have written it meanwhile.
  template <class Record>
  WriteLease Take(common::RecordFile<Record>& file);
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  LockWaitNotice notice_;
  LockTiming timing_;
  std::chrono::steady_clock::time_point start_;
  bool told_ = false;
};

// A held write lease, released when it goes. It keeps its own duplicate of
// the descriptor (the same open file), so it may outlive the caller's close:
// a replacement keeps the old file leased until after its rename.
class WriteLease {
 public:
  WriteLease() = default;
  WriteLease(WriteLease&& other) noexcept;
  WriteLease& operator=(WriteLease&& other) noexcept;
  WriteLease(const WriteLease&) = delete;
  WriteLease& operator=(const WriteLease&) = delete;
  ~WriteLease();

  // A lease on `fd` if one can be had at once; none (not Held) otherwise.
  static WriteLease TryTake(int fd);

  // False where the host could not lease the file (the programs then go on
  // unguarded).
  bool Held() const { return fd_ >= 0; }
  // True once another program has started to open the file (it now waits
  // for Release), or the kernel has taken the lease back.
  bool Broken() const;
  void Release() noexcept;

 private:
  friend class CloseWait;
  explicit WriteLease(int fd) : fd_(fd) {}
  int fd_ = -1;
};

template <class Record>
WriteLease CloseWait::Take(common::RecordFile<Record>& file) {
  WriteLease lease = Take(file.Descriptor());
  file.Refresh();
  return lease;
}

}  // namespace door
