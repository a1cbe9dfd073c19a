#include "common/mapped_write.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <optional>

#include "common/error.h"
#include "common/file_descriptor.h"
#include "common/signals.h"

namespace common {

namespace {

// Written pages are sent on to the disk in runs of about this many bytes.
constexpr std::int64_t kWritebackBytes = 2 * 1024 * 1024;
constexpr std::int64_t kPageBytes = 4096;

// Maps a file for writing for as long as it lives.
class Mapping {
 public:
  Mapping(int fd, std::int64_t bytes) : bytes_(static_cast<std::size_t>(bytes)) {
    void* map = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) data_ = static_cast<char*>(map);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    if (data_ != nullptr) Unmap();
  }
  char* Data() const { return data_; }
  std::size_t Bytes() const { return bytes_; }
  // False when the pages could not be let go (their writes are in the page
  // cache all the same).
  bool Unmap() {
    bool unmapped = munmap(data_, bytes_) == 0;
    data_ = nullptr;
    return unmapped;
  }

 private:
  std::size_t bytes_;
  char* data_ = nullptr;
};

}  // namespace

RecordPart PartWithin(RecordPart part, std::size_t record_size, std::string_view name) {
  if (part.size == 0) part = {0, record_size};
  if (part.offset > record_size || part.size > record_size - part.offset) ThrowError(kDiskWriteError, name);
  return part;
}

bool WriteMappedRecords(const FileDescriptor& fd, std::string_view name, std::size_t record_size,
                        std::int32_t records, std::size_t count,
                        const std::function<MappedRecord(std::size_t)>& record_at, RecordPart part) {
  part = PartWithin(part, record_size, name);
  const std::int64_t bytes = static_cast<std::int64_t>(records) * static_cast<std::int64_t>(record_size);
  if (bytes == 0) ThrowError(kDiskWriteError, name);
  if (lseek(fd.Get(), 0, SEEK_HOLE) < bytes) return false;
  Mapping mapping(fd.Get(), bytes);
  if (mapping.Data() == nullptr) return false;
  sigjmp_buf jump;
  std::optional<MappingFaultCatch> fault_catch;
  fault_catch.emplace(mapping.Data(), mapping.Bytes(), &jump);
  if (!fault_catch->Active()) return false;
  volatile bool faulted = false;
  volatile bool misplaced = false;
  volatile int writeback_error = 0;
  // The pages behind the records written so far start on their way to the
  // disk while the rest are written, so the fsync that follows has less to
  // wait for.
  volatile std::int64_t written_back = 0;
  if (sigsetjmp(jump, 0) == 0) {
    for (std::size_t i = 0; i < count; ++i) {
      MappedRecord placed = record_at(i);
      if (placed.record < 0 || placed.record >= records) {
        misplaced = true;
        break;
      }
      const std::int64_t offset = static_cast<std::int64_t>(placed.record) * static_cast<std::int64_t>(record_size);
      std::memcpy(mapping.Data() + offset + part.offset, placed.bytes, part.size);
      if (offset - written_back >= kWritebackBytes) {
        const std::int64_t to = offset / kPageBytes * kPageBytes;
        if (sync_file_range(fd.Get(), written_back, to - written_back, SYNC_FILE_RANGE_WRITE) != 0) {
          writeback_error = errno;
          break;
        }
        written_back = to;
      }
    }
  } else {
    faulted = true;
  }
  fault_catch.reset();
  bool unmapped = mapping.Unmap();
  if (faulted || misplaced) ThrowError(kDiskWriteError, name);
  if (writeback_error != 0) ThrowSystemError(writeback_error, name, true);
  if (!unmapped) ThrowSystemError(errno, name, true);
  return true;
}

}  // namespace common
