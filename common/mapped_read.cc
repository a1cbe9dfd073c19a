#include "common/mapped_read.h"

#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <optional>

#include "common/error.h"
#include "common/signals.h"

namespace common {

ReadMapping::ReadMapping(int fd, std::int64_t offset, std::size_t bytes) {
  if (bytes == 0 || offset < 0) return;
  const std::int64_t page = sysconf(_SC_PAGESIZE);
  const std::int64_t start = offset / page * page;
  lead_ = static_cast<std::size_t>(offset - start);
  // The page table is filled in one call rather than a fault per few pages;
  // pages the file no longer holds are left out and fault when read.
  void* map = mmap(nullptr, lead_ + bytes, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, start);
  if (map == MAP_FAILED) return;
  base_ = static_cast<char*>(map);
  bytes_ = bytes;
}

ReadMapping::~ReadMapping() {
  if (base_ != nullptr) munmap(base_, lead_ + bytes_);
}

void ReadGuardedCall(const ReadMapping& mapping, std::string_view name, void (*call)(void*), void* context) {
  if (!mapping.Mapped()) ThrowError(kDiskReadError, name);
  sigjmp_buf jump;
  std::optional<MappingFaultCatch> fault_catch;
  fault_catch.emplace(mapping.Data(), mapping.Bytes(), &jump);
  if (!fault_catch->Active()) ThrowError(kDiskReadError, name);
  volatile bool faulted = false;
  if (sigsetjmp(jump, 0) == 0)
    call(context);
  else
    faulted = true;
  fault_catch.reset();
  if (faulted) ThrowError(kDiskReadError, name);
}

}  // namespace common
