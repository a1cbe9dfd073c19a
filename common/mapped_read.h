#pragma once

// Reads a file through a read-only mapping of it: the page cache's pages are
// read where they lie, with no copy into a buffer. Another program may cut
// the file while it is mapped; touching a page past its new end raises
// SIGBUS, which ReadGuarded catches through common/signals.h and reports as
// error 100 on the file instead of dying.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <string_view>

namespace common {

// A read-only mapping of `bytes` bytes of an open file from `offset`, for as
// long as it lives.
class ReadMapping {
 public:
  ReadMapping(int fd, std::int64_t offset, std::size_t bytes);
  ~ReadMapping();
  ReadMapping(const ReadMapping&) = delete;
  ReadMapping& operator=(const ReadMapping&) = delete;
  // False where the file cannot be mapped; read it by other means then.
  bool Mapped() const { return base_ != nullptr; }
  // The byte at `offset`.
  const char* Data() const { return base_ + lead_; }
  std::size_t Bytes() const { return bytes_; }

 private:
  char* base_ = nullptr;  // the page that holds `offset`
  std::size_t lead_ = 0;  // bytes of that page before `offset`
  std::size_t bytes_ = 0;
};

// Calls `read`, which reads `mapping`'s bytes. A SIGBUS caused by one of
// those reads (the file cut under the mapping) ends `read` where it is and is
// error 100 on `name`. Because it is left by a jump, `read` must throw
// nothing and hold nothing that needs destroying.
void ReadGuardedCall(const ReadMapping& mapping, std::string_view name, void (*call)(void*), void* context);

template <typename Read>
void ReadGuarded(const ReadMapping& mapping, std::string_view name, Read&& read) {
  using Callable = std::remove_reference_t<Read>;
  ReadGuardedCall(mapping, name, [](void* context) { (*static_cast<Callable*>(context))(); },
                  static_cast<void*>(&read));
}

}  // namespace common
