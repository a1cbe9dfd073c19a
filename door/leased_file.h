#pragma once

// The door-file protocol: how a tool holds a file that the door may have
// open. The door (often a DOS program under an emulator, whose every DOS
// handle is an open descriptor of the real file, read and write for every
// DOS open but a read-only one) reads a record, changes it and writes it back
// through a descriptor it may keep for a whole session. On DOS a sharing
// violation kept the tools and the door apart; here Linux's leases do:
//
// - A tool that writes records where they lie (tillpost's balances, the
//   editor's saves, the configuration) holds the file for kInPlace: it waits
//   until no other descriptor has the file open, then holds a write lease,
//   so that every other open (a reader's too) waits in the kernel until the
//   tool is done. It needs only a moment with no opener, so readers do not
//   starve it.
// - A tool that replaces the file (door/rewrite.h) holds it for kRewrite: it
//   waits only for the descriptors open for writing, then holds a read lease
//   on a read-only descriptor. Readers come and go meanwhile: a read-only
//   opener cannot lose a write, and one that still reads the old file after
//   the rename reads it whole. An open for writing (the door) breaks the
//   lease: the kernel makes that open wait until the tool lets go, and the
//   tool gives the attempt up and lets the writer in.
//
// Every wait of one run on a file counts against one limit (LockTiming,
// the writer lock's: the message after a second, the stop after a minute),
// however many attempts it takes: past it, RuntimeError 32 (sharing
// violation) naming the file, with nothing changed.
//
// A lease belongs to the open file, not to a name, and counts the program's
// own descriptors as openers: a second open of a leased file by the program
// itself would wait on its own lease. The file layer therefore refuses one
// at once (common/held_files.h).
//
// Where the host cannot lease (a file of another user without CAP_LEASE, a
// network file system, a kernel without leases), the programs say so once
// and go on as if the file were free.
//
// No signal handler is involved: the kernel's break notice is sent as SIGURG,
// whose default action is to ignore it, and the holder asks F_GETLEASE
// (common/signals.h). An exit signal ends a wait like the writer lock's.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/file_descriptor.h"
#include "common/record_file.h"
#include "door/writer_lock.h"

namespace door {

// «Waiting for another program to close DEPOSIT.DAT...»
std::string CloseWaitMessage(std::string_view name);
// «Cannot tell whether another program has DEPOSIT.DAT open; going on.»
std::string NoLeaseMessage(std::string_view name);

// What the program holds a door file for, which decides whose opens it
// waits for and which lease it holds.
enum class Hold {
  kInPlace,  // writes where the records lie: no other opener, a write lease
  kRewrite,  // reads it to replace it: no other writer, a read lease
};

enum class LeaseTry { kTaken, kOthersOpen, kUnavailable };

// One attempt at the lease `hold` asks for on `fd`, without waiting. A read
// lease needs a read-only descriptor.
LeaseTry TryLease(int fd, Hold hold);

// A held lease, released when it goes. It keeps its own duplicate of the
// descriptor (the same open file), so it may outlive the caller's close: a
// replacement keeps the old file leased until after its rename. While it is
// held, the program refuses to open its file again.
class Lease {
 public:
  Lease() = default;
  Lease(Lease&& other) noexcept;
  Lease& operator=(Lease&& other) noexcept;
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease();

  // A lease on `fd` if one can be had at once; none (not Held) otherwise.
  static Lease TryTake(int fd, Hold hold);

  // False where the host could not lease the file (the programs then go on
  // unguarded).
  bool Held() const { return fd_ >= 0; }
  // True once another program has started an open that the lease stops (it
  // now waits for Release), or the kernel has taken the lease back.
  bool Broken() const;
  // Broken, asked at every 4096th record number (a multiple of any run
  // length a copy reads in): a long copy then stops soon instead of at its
  // end, without asking the kernel per record.
  bool BrokenEvery(std::int64_t record_number) const;
  void Release() noexcept;

 private:
  friend class CloseWait;
  Lease(int fd, Hold hold);
  // Taken: the program now refuses to open the file again.
  void Register();
  int fd_ = -1;
  Hold hold_ = Hold::kInPlace;
  common::FileIdentity file_;
  bool registered_ = false;
};

// The limits a CloseWait takes unless given its own: the writer lock's. A
// test shortens them for a whole program run.
LockTiming CloseWaitTiming();
void SetCloseWaitTimingForTesting(LockTiming timing);

// One run's wait for a file's openers, which may take several leases in turn
// (a replacement given up because a writer came is tried again): the waiting
// message is given at most once, and the limit counts from the first try.
// Past timing.give_up_after, waiting or not, it raises RuntimeError 32
// (sharing violation) on `name`.
class CloseWait {
 public:
  explicit CloseWait(std::string_view name, const LockWaitNotice& notice = PrintLockWaitMessage,
                     LockTiming timing = CloseWaitTiming());
  // Waits until the openers that `hold` minds are gone, then holds its lease
  // on the file of `fd`.
  Lease Take(int fd, Hold hold);
  // The same for an open record file, which is then measured again: the
  // program that had it open may have written it meanwhile.
  template <class Record>
  Lease Take(common::RecordFile<Record>& file, Hold hold) {
    Lease lease = Take(file.Descriptor(), hold);
    file.Refresh();
    return lease;
  }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  LockWaitNotice notice_;
  LockTiming timing_;
  std::chrono::steady_clock::time_point start_;
  bool told_ = false;
};

// A door file opened and held: the one way the tools open a door file to
// change it. For kInPlace it is opened with `access`; for kRewrite it is
// opened read-only (a read lease needs that), and refused as an open for
// writing would refuse it when `access` asks for writing.
template <class Record>
class LeasedFile {
 public:
  LeasedFile(std::string_view name, Hold hold, CloseWait& wait,
             common::Access access = common::Access::kReadWrite)
      : file_(common::RecordFile<Record>::Open(
            name, hold == Hold::kRewrite ? common::Access::kReadOnly : access)) {
    if (hold == Hold::kRewrite && access != common::Access::kReadOnly)
      common::CheckWritable(file_.Descriptor(), name);
    lease_ = wait.Take(file_, hold);
  }

  common::RecordFile<Record>& File() { return file_; }
  const Lease& Held() const { return lease_; }
  // Closes the file, checked. The lease stays until this goes.
  void Close() { file_.Close(); }

 private:
  common::RecordFile<Record> file_;
  Lease lease_;
};

}  // namespace door
