/*
 * Reads byte ranges and cuts the file through one descriptor, judging ranges by a size kept in the
 * object. Open measures that size and Create starts it at 0; ReadInto and ReadRange check against
 * it, and afterwards only Refresh and Truncate change it. Bytes another program appends therefore
 * stay out of reach until Refresh.
 */
#include "common/byte_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/dos_path.h"
#include "common/error.h"

namespace common {

ByteFile ByteFile::Open(std::string_view name, Access access) {
  const bool writing = access != Access::kReadOnly;
  FileDescriptor fd = OpenFile(HostPath(name), writing ? O_RDWR : O_RDONLY, 0, name, writing);
  RefuseDirectory(fd, name);
  const std::int64_t size = SizeOf(fd, name);
  return ByteFile(std::move(fd), name, size, access);
}

ByteFile ByteFile::Create(std::string_view name) {
  FileDescriptor fd = OpenFile(HostPath(name), O_RDWR | O_CREAT | O_EXCL, 0666, name, true);
  return ByteFile(std::move(fd), name, 0, Access::kReadWrite);
}

void ByteFile::CheckOpen() const {
  if (!fd_.IsOpen()) ThrowError(kFileNotOpen, name_);
}

std::string ByteFile::ReadRange(std::int64_t offset, std::int64_t size) {
  if (offset < 0 || size < 0 || size > size_ - offset) ThrowError(kDiskReadError, name_);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ReadInto(offset, bytes.data(), bytes.size());
  return bytes;
}

void ByteFile::ReadInto(std::int64_t offset, void* data, std::size_t size) {
  CheckOpen();
  // The unsigned comparison comes first so that the cast cannot turn a huge size negative.
  // Subtracting avoids overflow: with 100 bytes and offset 90, a size of 11 exceeds 10 and fails.
  if (offset < 0 || size > static_cast<std::uint64_t>(size_) || static_cast<std::int64_t>(size) > size_ - offset)
    ThrowError(kDiskReadError, name_);
  // A short read means the file shrank after it was measured.
  if (ReadAt(fd_, static_cast<char*>(data), size, offset, name_) != size) ThrowError(kDiskReadError, name_);
}

void ByteFile::Refresh() {
  CheckOpen();
  size_ = SizeOf(fd_, name_);
}

void ByteFile::Truncate(std::int64_t bytes) {
  CheckOpen();
  if (access_ == Access::kReadOnly) ThrowError(kAccessDenied, name_);
  if (ftruncate(fd_.Get(), static_cast<off_t>(bytes)) != 0) ThrowSystemError(errno, name_, true);
  size_ = bytes;
}

void ByteFile::Close() { fd_.Close(name_, access_ != Access::kReadOnly); }

}  // namespace common
