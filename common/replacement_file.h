#pragma once

// The rewrite of a data file through a temporary file. The temporary file is
// created fresh beside the target (a stale one is removed, the new one created
// exclusively and never through a symbolic link); Commit flushes and syncs it
// and renames it over the target in one atomic step, then syncs the
// directory, so at no moment is the target missing. Destroyed without Commit,
// it removes the temporary file and leaves the target as it was.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/file_descriptor.h"

namespace common {

// The untyped engine under ReplacementFile<Record>, which gives it the record size.
class ReplacementStore {
 public:
  static ReplacementStore Create(std::string_view temp_name, std::string_view target_name,
                                 std::size_t record_size);
  ReplacementStore(ReplacementStore&& other) noexcept : state_(std::exchange(other.state_, {})) {}
  ReplacementStore& operator=(ReplacementStore&& other) noexcept;
  ReplacementStore(const ReplacementStore&) = delete;
  ReplacementStore& operator=(const ReplacementStore&) = delete;
  ~ReplacementStore();

  void Write(const void* record);
  // With a `previous_name`, the file being replaced is first linked under
  // that name beside it (an older file of that name goes), so its previous
  // generation stays at no cost in time or space.
  void Commit(std::string_view previous_name = {});

 private:
  struct State {
    FileDescriptor fd;
    std::string temp_path;  // removed on destruction unless committed
    std::string target_path;
    std::string temp_name;
    std::string target_name;
    std::size_t record_size = 0;
    std::string buffer;
    std::int64_t written = 0;       // bytes in the file
    std::int64_t written_back = 0;  // of which sent on to the disk
    bool committed = false;
  };
  explicit ReplacementStore(State state) : state_(std::move(state)) {}
  void FlushBuffer();
  State state_;
};

template <class Record>
class ReplacementFile {
  static_assert(std::is_trivially_copyable_v<Record>, "a record is written as its bytes");

 public:
  static ReplacementFile Create(std::string_view temp_name, std::string_view target_name) {
    return ReplacementFile(ReplacementStore::Create(temp_name, target_name, sizeof(Record)));
  }
  void Write(const Record& record) { store_.Write(&record); }
  void Commit(std::string_view previous_name = {}) { store_.Commit(previous_name); }

 private:
  explicit ReplacementFile(ReplacementStore store) : store_(std::move(store)) {}
  ReplacementStore store_;
};

}  // namespace common
