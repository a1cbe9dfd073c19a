#pragma once

// Fixed-record files: no header, count = size / record size, a trailing piece
// shorter than a record is not a record and an append writes over it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/file_descriptor.h"

namespace common {

enum class Access { kReadOnly, kReadWrite };

// The untyped engine under RecordFile<Record>, which gives it the record size.
// Reads in order are read ahead and writes in order are gathered; a seek, a
// read after writes, and Close write what is pending, and a write is seen at
// once by every later read, however reads, writes and seeks interleave. A
// seek also drops what was read ahead, so a record read after a seek is read
// from the file as it stands, with what the door may have written meanwhile.
class RecordStore {
 public:
  static RecordStore Open(std::string_view name, std::size_t record_size, Access access);
  static RecordStore Create(std::string_view name, std::size_t record_size);
  RecordStore(RecordStore&& other) noexcept = default;
  RecordStore& operator=(RecordStore&& other) noexcept;
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;
  // Writes what is pending without reporting; Close reports a failure.
  ~RecordStore();

  std::int32_t Count() const;
  std::int32_t Position() const { return state_.position; }
  void Seek(std::int32_t record);
  void Read(void* record);
  void ReadRun(void* records, std::size_t count);
  void Write(const void* record);
  void WriteRun(const void* records, std::size_t count);
  void StartWriteback(std::int32_t first, std::int32_t count);
  std::int64_t ByteSize() const { return state_.size; }
  void Truncate(std::int64_t bytes);
  void Flush();
  void Sync();
  void Close();
  const std::string& Name() const { return state_.name; }
  int Descriptor() const { return state_.fd.Get(); }
  void Refresh();

 private:
  struct State {
    FileDescriptor fd;
    std::string name;
    std::size_t record_size = 0;
    std::int64_t size = 0;      // bytes in the file, pending writes included
    std::int32_t position = 0;  // record number
    Access access = Access::kReadWrite;
    // Read-ahead: a copy of the file's bytes from read_offset, kept equal to
    // the file by every Write.
    std::string read_buffer;
    std::int64_t read_offset = 0;
    std::int64_t read_next = 0;  // where a read in order would go on
    // Write-behind: one run of whole records due at write_offset.
    std::string write_buffer;
    std::int64_t write_offset = 0;
  };
  explicit RecordStore(State state) : state_(std::move(state)) {}
  void CheckOpen() const;
  void CheckWritable() const;
  void FlushWrites();
  void DropReadAhead();
  State state_;
};

// A fixed-record file of `Record`s, which are copied as their bytes: the
// record types are byte-exact layouts (common/record_fields.h).
template <class Record>
class RecordFile {
  static_assert(std::is_trivially_copyable_v<Record>, "a record is read and written as its bytes");

 public:
  // Opens an existing file (a missing one is error 2).
  static RecordFile Open(std::string_view name, Access access = Access::kReadWrite) {
    return RecordFile(RecordStore::Open(name, sizeof(Record), access));
  }
  // Creates a new file. Anything that stands at the name already (a file made
  // meanwhile, a link) is error 5 and stays as it is.
  static RecordFile Create(std::string_view name) {
    return RecordFile(RecordStore::Create(name, sizeof(Record)));
  }

  std::int32_t Count() const { return store_.Count(); }
  std::int32_t Position() const { return store_.Position(); }
  // 0 to Count; any other record number is error 100.
  void Seek(std::int32_t record) { store_.Seek(record); }
  // Reads the whole record at the position and moves to the next one; a
  // record that cannot be read whole is error 100.
  void Read(Record& record) { store_.Read(&record); }
  // Reads `count` whole records from the position straight into `records`
  // (one read, no copy through the read-ahead) and moves past them; a
  // record that cannot be read whole is error 100.
  void ReadRun(Record* records, std::size_t count) { store_.ReadRun(records, count); }
  // Writes a whole record at the position (at Count, an append) and moves to
  // the next one.
  void Write(const Record& record) { store_.Write(&record); }
  // Writes `count` whole records from the position straight from `records`
  // (one write, no copy through the gathered writes) and moves past them.
  void WriteRun(const Record* records, std::size_t count) { store_.WriteRun(records, count); }
  // The file's size in bytes, a trailing piece included.
  std::int64_t ByteSize() const { return store_.ByteSize(); }
  // Cuts the file to `bytes` bytes.
  void Truncate(std::int64_t bytes) { store_.Truncate(bytes); }
  void Flush() { store_.Flush(); }
  // Starts `count` records from `first` on their way to the disk without
  // waiting, so that a Sync after a long run of writes has less to wait for.
  void StartWriteback(std::int32_t first, std::int32_t count) { store_.StartWriteback(first, count); }
  // Flush, then fsync.
  void Sync() { store_.Sync(); }
  void Close() { store_.Close(); }
  const std::string& Name() const { return store_.Name(); }
  // The open descriptor, for a lease on the file it reads (door/leased_file.h).
  int Descriptor() const { return store_.Descriptor(); }
  // Measures the file again and forgets what was read ahead, after a wait in
  // which another program may have written it.
  void Refresh() { store_.Refresh(); }

 private:
  explicit RecordFile(RecordStore store) : store_(std::move(store)) {}
  RecordStore store_;
};

}  // namespace common
