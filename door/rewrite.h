#pragma once

// The rewrite of a door file (DEPOSIT.DAT, DEPOSIT.MSG, BANKBOOK.DAT,
// DEPOSIT.SEC) beside a running door. A door that has the file open for
// writing when it is renamed over goes on with the old, unlinked file: its
// writes are lost with that file. So the file is held for a rewrite
// (door/leased_file.h) from before its first record is read until the new
// file has its name and the directory is synced: a writer that opens it
// meanwhile waits in its open and then sees the new file. When a writer
// starts to open the file before the rename, the new file is dropped
// instead, the writer is let in, and the whole rewrite is done again once it
// has closed the file, from the file as it left it. Readers are never in the
// way: they open the old file or the new one, each whole.
//
// An open looks the name up first and only then meets the lease, so a door
// that looked the name up just before the rename would wait on the old file
// and get it after the rename. The new file therefore trades names with the
// old one (which stays at hand, leased, under the temporary name), the new
// one is leased as well, and after a short grace: if a writer now waits on
// the old file and none on the new, the names are traded back and the
// rewrite is done again. What remains is a door that spent longer than the
// grace between its look-up and its open, and a file system that cannot
// trade names (it gets a plain rename).

#include <chrono>
#include <cstdint>
#include <string_view>

#include "common/record_file.h"
#include "common/replacement_file.h"
#include "door/deposit_journal.h"
#include "door/leased_file.h"
#include "door/writer_lock.h"

namespace door {

// Once the grace has passed since `renamed` (just before the names were
// traded; the directory's sync counts towards it): false when a writer waits
// on the old file and none on the new one.
bool KeepReplacement(const Lease& old_lease, const Lease& new_lease, std::chrono::steady_clock::time_point renamed);

// Rewrites the existing file `name` through the temporary file `temp_name`
// until one attempt is renamed into place with its lease unbroken. `copy`
// (from, to, lease) copies what is to stay from the RecordFile<Record> to the
// ReplacementFile<Record>; it may stop early, returning false, once
// lease.BrokenEvery says so, and the attempt is then done again. The waits
// and attempts all count against `wait`'s one limit. `access` is how the
// DOS program opened the file (a file it could not have opened to write is
// refused); `previous_name` keeps the replaced file's generation
// (common/replacement_file.h): the result is false when that generation could
// not be kept.
template <class Record, class Copy>
bool ReplaceAlone(std::string_view name, std::string_view temp_name, CloseWait& wait, Copy copy,
                  common::Access access = common::Access::kReadWrite,
                  std::string_view previous_name = {}) {
  for (;;) {
    LeasedFile<Record> from(name, Hold::kRewrite, wait, access);
    // The new file takes the rights of the file read, whatever another
    // program moves to the name meanwhile.
    auto to = common::ReplacementFile<Record>::Create(temp_name, name, from.File().Descriptor());
    const Lease& lease = from.Held();
    // Given up for a writer: it is let in as `from` goes, and the next
    // attempt waits for it to close the file.
    if (!copy(from.File(), to, lease) || lease.Broken()) continue;
    from.Close();
    if (!lease.Held()) {
      to.Commit(previous_name);
      return to.PreviousKept();
    }
    Lease new_lease;
    std::chrono::steady_clock::time_point renamed;
    common::ReplaceGuard guard;
    guard.before = [&](int new_fd) {
      new_lease = Lease::TryTake(new_fd, Hold::kRewrite);
      renamed = std::chrono::steady_clock::now();
      return !lease.Broken();
    };
    guard.after = [&] { return KeepReplacement(lease, new_lease, renamed); };
    if (to.Commit(previous_name, guard)) return to.PreviousKept();
  }
}

// How a pass that drops records rewrites its door file.
struct RewriteOptions {
  // Reads the file once, read-only: no writer lock, no lease, no temporary
  // file, nothing changed.
  bool dry_run = false;
  LockWaitNotice notice = PrintLockWaitMessage;
  // Keeps the replaced file's generation under this name (none when empty).
  std::string_view previous_name;
};

// The rewrite every pass that drops records makes (the account pass, the
// two purges, Delete): the writer lock, then a posting run that stopped is
// finished, then ReplaceAlone. `pass(from, to, lease)` copies what stays from
// `from` (a RecordFile<Record>) to `to` (a ReplacementFile<Record>*, null in a
// dry run) and returns false when `lease` (null in a dry run) broke
// meanwhile. False when the previous generation could not be kept.
template <class Record, class Pass>
bool RewriteDoorFile(std::string_view name, std::string_view temp_name, const RewriteOptions& options,
                     Pass pass) {
  if (options.dry_run) {
    auto file = common::RecordFile<Record>::Open(name, common::Access::kReadOnly);
    pass(file, static_cast<common::ReplacementFile<Record>*>(nullptr), static_cast<const Lease*>(nullptr));
    file.Close();
    return true;
  }
  // The file is read under the lock, so no posting lands between the read
  // and the replace.
  WriterLock lock(options.notice);
  FinishPendingJournal(lock, options.notice);
  CloseWait wait(name, options.notice);
  return ReplaceAlone<Record>(
      name, temp_name, wait,
      [&pass](auto& from, auto& to, const Lease& lease) { return pass(from, &to, &lease); },
      common::Access::kReadWrite, options.previous_name);
}

}  // namespace door
