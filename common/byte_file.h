#pragma once

// A file taken as bytes rather than records: the posting work file, whose
// tail goes back to THEBANK.EXT, and the log, whose end-of-file mark is cut.
// Offsets are 64-bit, so a file past 2 GB is read where it is addressed.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/file_descriptor.h"
#include "common/record_file.h"

namespace common {

class ByteFile {
 public:
  // Opens an existing file (a missing one is error 2).
  static ByteFile Open(std::string_view name, Access access = Access::kReadWrite);
  // Creates a new file. Anything that stands at the name already (a file made
  // meanwhile, a link) is error 5 and stays as it is.
  static ByteFile Create(std::string_view name);

  std::int64_t ByteSize() const { return size_; }
  // Measures the file again: another program may have written it since.
  void Refresh();
  const FileDescriptor& Descriptor() const { return fd_; }
  // The `size` bytes from `offset`; a range beyond the end is error 100.
  std::string ReadRange(std::int64_t offset, std::int64_t size);
  // The same into `data`.
  void ReadInto(std::int64_t offset, void* data, std::size_t size);
  // Cuts the file to `bytes` bytes.
  void Truncate(std::int64_t bytes);
  void Close();

 private:
  ByteFile(FileDescriptor fd, std::string_view name, std::int64_t size, Access access)
      : fd_(std::move(fd)), name_(name), size_(size), access_(access) {}
  void CheckOpen() const;
  FileDescriptor fd_;
  std::string name_;
  std::int64_t size_ = 0;
  Access access_ = Access::kReadWrite;
};

}  // namespace common
