#pragma once

// The rewrite of a data file through a temporary file. The temporary file is
// created fresh beside the target (a stale one is removed, the new one created
// exclusively and never through a symbolic link); Commit flushes and syncs it
// and renames it over the target in one atomic step, then syncs the
// directory, so at no moment is the target missing. Destroyed without Commit,
// it removes the temporary file and leaves the target as it was.
//
// A target that is a symbolic link of the running user or of root (a data
// file the sysop keeps elsewhere) is replaced where it really lies; another
// user's link is refused (common/safe_open.h). The new file takes the owner,
// group and permission bits of the file open on `model_fd`, the descriptor
// the caller read the old contents from (as far as the running user may set
// them, and never a set-id or sticky bit), so the door and its user keep
// their rights on it whatever stands at the name meanwhile; with no model
// (-1) it is never writable by others.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/file_descriptor.h"
#include "common/safe_open.h"

namespace common {

// What a program that guards the target against its other users asks of a
// replacement (door/rewrite.h).
struct ReplaceGuard {
  // Given a read-only descriptor of the new file once the file is durable and
  // no longer open for writing, just before the rename: false removes it
  // instead and leaves the target as it was.
  std::function<bool(int new_fd)> before;
  // Asked once the new file has the target's name and the old one is still
  // at hand under the temporary name: false puts the old one back and
  // removes the new one. Where the file system cannot trade two names it is
  // not asked.
  std::function<bool()> after;
};

// The untyped engine under ReplacementFile<Record>, which gives it the record size.
class ReplacementStore {
 public:
  static ReplacementStore Create(std::string_view temp_name, std::string_view target_name,
                                 std::size_t record_size, int model_fd = -1);
  ReplacementStore(ReplacementStore&& other) noexcept : state_(std::exchange(other.state_, {})) {}
  ReplacementStore& operator=(ReplacementStore&& other) noexcept;
  ReplacementStore(const ReplacementStore&) = delete;
  ReplacementStore& operator=(const ReplacementStore&) = delete;
  ~ReplacementStore();

  void Write(const void* record);
  void WriteRun(const void* records, std::size_t count);
  // The new file, which keeps its identity through the rename.
  FileIdentity Identity() const { return IdentityOf(state_.fd, state_.temp_name); }
  // Readable and writable by its owner only.
  void KeepPrivate();
  // With a `previous_name`, the file being replaced is first linked under
  // that name beside it (an older file of that name goes), so its previous
  // generation stays at no cost in time or space. False when the guard gave
  // the replacement up: the target is then as it was.
  bool Commit(std::string_view previous_name = {}, const ReplaceGuard& guard = {});
  // False when Commit could not keep the previous generation: something that
  // is no file (a directory) stands at its name.
  bool PreviousKept() const { return state_.previous_kept; }

 private:
  struct State {
    FileDescriptor fd;
    DirectoryEntry target;  // where the target really lies
    std::string temp_entry;  // beside it; removed on destruction unless committed
    std::string temp_name;
    std::string target_name;
    std::size_t record_size = 0;
    std::string buffer;
    std::int64_t written = 0;       // bytes in the file
    std::int64_t written_back = 0;  // of which sent on to the disk
    bool committed = false;
    bool previous_kept = true;
  };
  explicit ReplacementStore(State state) : state_(std::move(state)) {}
  void FlushBuffer();
  void WriteOut(const char* bytes, std::size_t size);
  State state_;
};

template <class Record>
class ReplacementFile {
  static_assert(std::is_trivially_copyable_v<Record>, "a record is written as its bytes");

 public:
  static ReplacementFile Create(std::string_view temp_name, std::string_view target_name,
                                int model_fd = -1) {
    return ReplacementFile(ReplacementStore::Create(temp_name, target_name, sizeof(Record), model_fd));
  }
  void Write(const Record& record) { store_.Write(&record); }
  // Writes `count` records one after another.
  void WriteRun(const Record* records, std::size_t count) { store_.WriteRun(records, count); }
  FileIdentity Identity() const { return store_.Identity(); }
  void KeepPrivate() { store_.KeepPrivate(); }
  bool Commit(std::string_view previous_name = {}, const ReplaceGuard& guard = {}) {
    return store_.Commit(previous_name, guard);
  }
  bool PreviousKept() const { return store_.PreviousKept(); }

 private:
  explicit ReplacementFile(ReplacementStore store) : store_(std::move(store)) {}
  ReplacementStore store_;
};

}  // namespace common
