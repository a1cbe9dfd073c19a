#pragma once

// Writes into a file through a shared mapping of it: a page fault for each
// page written instead of a system call for each record, and the pages reach
// the disk as the file's own on the next fsync. A page that cannot be had
// while it is written (a disk error, a full disk on a file system that copies
// on write, the file cut by another program) raises SIGBUS; the write catches
// it through common/signals.h and reports error 101 instead of dying, and a
// SIGBUS from anywhere else still reaches the program's own handler.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace common {

class FileDescriptor;

// One record to write: its record number and its bytes.
struct MappedRecord {
  std::int32_t record = 0;
  const void* bytes = nullptr;
};

// The bytes of a record that a write puts in place: `size` from `offset`, or
// the whole record when `size` is 0. The rest of the record stays as the
// file has it.
struct RecordPart {
  std::size_t offset = 0;
  std::size_t size = 0;
};
// `part` of a record of `record_size` bytes with its size filled in; a part
// that does not lie within the record is error 101 on `name`.
RecordPart PartWithin(RecordPart part, std::size_t record_size, std::string_view name);

// Writes `count` records of `record_size` bytes, record_at(i) giving the i-th,
// into the first `records` records of the file. False, with nothing written,
// where the file cannot be mapped or has holes (a write into memory would
// have to allocate their blocks, where a full disk can only be a signal).
// A record outside the file, a page fault or a failed write-back is error 101.
// With a `part`, only that part of each record is written, record_at(i)
// giving its bytes.
bool WriteMappedRecords(const FileDescriptor& fd, std::string_view name, std::size_t record_size,
                        std::int32_t records, std::size_t count,
                        const std::function<MappedRecord(std::size_t)>& record_at, RecordPart part = {});

}  // namespace common
