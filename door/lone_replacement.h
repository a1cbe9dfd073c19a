#pragma once

// The rewrite of a door file (DEPOSIT.DAT, DEPOSIT.MSG, BANKBOOK.DAT,
// DEPOSIT.SEC) beside a running door. A door that has the file open when it
// is renamed over goes on with the old, unlinked file: it reads records that
// are gone and its writes are lost with that file. So the file is leased
// (door/write_lease.h) from before its first record is read until the new
// file has its name and the directory is synced: a door that opens it
// meanwhile waits in its open and then sees the new file. When a door starts
// to open the file before the rename, the new file is dropped instead, the
// door is let in, and the whole rewrite is done again once it has closed the
// file, from the file as the door left it.
//
// An open looks the name up first and only then meets the lease, so a door
// that looked the name up just before the rename would wait on the old file
// and get it after the rename. The new file therefore trades names with the
// old one (which stays at hand, leased, under the temporary name), the new
// one is leased as well, and after a short grace: if a door now waits on the
// old file and none on the new, the names are traded back and the rewrite
// is done again. What remains is a door that spent longer than the grace
// between its look-up and its open, and a file system that cannot trade
// names (it gets a plain rename).

#include <cstdint>
#include <string_view>

#include "common/record_file.h"
#include "common/replacement_file.h"
#include "door/write_lease.h"

namespace door {

// After the names are traded and the grace has passed: false when a door
// waits on the old file and none on the new one.
bool KeepReplacement(const WriteLease& old_lease, const WriteLease& new_lease);

// Rewrites the existing file `name` through the temporary file `temp_name`
// until one attempt is renamed into place with its lease unbroken. `copy`
// (from, to, lease) copies what is to stay from the RecordFile<Record> to the
// ReplacementFile<Record>; it may stop early, returning false, once
// LeaseBrokenEvery says so, and the attempt is then done again. It must not
// open the file a second time (that open would wait on the program's own
// lease). The waits for the door to close the file all count against
// `wait`'s one limit. `access` is the file's opening (a lease needs none for
// writing); `previous_name` keeps the replaced file's generation
// (common/replacement_file.h): the result is false when that generation could
// not be kept.
template <class Record, class Copy>
bool ReplaceAlone(std::string_view name, std::string_view temp_name, CloseWait& wait, Copy copy,
                  common::Access access = common::Access::kReadWrite,
                  std::string_view previous_name = {}) {
  for (;;) {
    auto from = common::RecordFile<Record>::Open(name, access);
    WriteLease lease = wait.Take(from);
    // The new file takes the rights of the file read, whatever another
    // program moves to the name meanwhile.
    auto to = common::ReplacementFile<Record>::Create(temp_name, name, from.Descriptor());
    if (!copy(from, to, static_cast<const WriteLease&>(lease)) || lease.Broken()) continue;
    from.Close();
    if (!lease.Held()) {
      to.Commit(previous_name);
      return to.PreviousKept();
    }
    WriteLease new_lease;
    common::ReplaceGuard guard;
    guard.before = [&](int new_fd) {
      new_lease = WriteLease::TryTake(new_fd);
      return !lease.Broken();
    };
    guard.after = [&] { return KeepReplacement(lease, new_lease); };
    if (to.Commit(previous_name, guard)) return to.PreviousKept();
  }
}

// True when the lease has broken, asked at every 4096th record number (a
// multiple of any run length a copy reads in): a long copy then stops soon
// instead of at its end, without asking the kernel per record.
bool LeaseBrokenEvery(const WriteLease& lease, std::int64_t record_number);

}  // namespace door
