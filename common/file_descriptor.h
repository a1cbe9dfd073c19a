#pragma once

// The owning descriptor under every file of the file layer, and the checked
// system calls on it. A failure raises RuntimeError with the DOS number
// (common/error.h) for the file's DOS name, never the host path.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

struct stat;

namespace common {

// An open descriptor, closed when its owner goes; move-only, so no descriptor
// is closed twice or left behind on an error path.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Reset(); }

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Gives the descriptor up to a new owner (fdopendir, say).
  int Release() { return std::exchange(fd_, -1); }
  // Closes and reports a failure for `name`; the descriptor is closed either way.
  void Close(std::string_view name, bool writing);

 private:
  void Reset() noexcept;
  int fd_ = -1;
};

// Opens the host `path` with open(2)'s `flags` (and `mode` when it creates);
// a failure is reported for `name` as DOS would: a missing directory is
// "path not found". The door's directory may hold what a less trusted user
// planted, so every open is a safe one (common/safe_open.h): another user's
// symbolic links are not followed, nothing but a regular file is opened, and
// nothing blocks. O_CREAT creates exclusively (with O_EXCL a file of that
// name is error 5; without, an existing file is opened); O_TRUNC empties the
// file only once it is known to be a regular file. Close-on-exec always.
FileDescriptor OpenFile(const std::string& path, int flags, unsigned mode, std::string_view name,
                        bool writing);
// The same report for a failure of another call on the path.
[[noreturn]] void ThrowOpenError(int err, const std::string& path, std::string_view name,
                                 bool writing);
// ThrowSystemError for a call that was to change the directory open on
// `directory` (an O_PATH descriptor serves): a read-only file system names
// that directory where it really lies (common/error.h).
[[noreturn]] void ThrowSystemErrorAt(int err, int directory, std::string_view name, bool writing);
// The absolute host path of what `fd` is open on, as the kernel knows it;
// "" where the host cannot tell.
std::string HostPathOf(int fd);
// A descriptor open on a directory is refused like DOS refused it (error 5).
void RefuseDirectory(const FileDescriptor& fd, std::string_view name);

std::int64_t SizeOf(const FileDescriptor& fd, std::string_view name);

// Which file a descriptor is open on. A name in a directory that others may
// change can come to hold another file at any moment; a step that acts on
// the name again first checks that it still holds this one.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
FileIdentity IdentityOf(const FileDescriptor& fd, std::string_view name);
// The file a status (of fstat, fstatat, lstat) describes.
FileIdentity IdentityOf(const struct stat& st);
// Refuses (error 5, as an open for writing would) a file open on `fd` that
// the running user may not write. For a file opened read-only only so that
// it can be read-leased, where the DOS program opened it to write.
void CheckWritable(int fd, std::string_view name);
// fstat of the open file `fd`.
void StatusOf(int fd, struct stat& st, std::string_view name);
// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
std::size_t ReadAt(const FileDescriptor& fd, char* data, std::size_t size, std::int64_t offset,
                   std::string_view name);
void WriteAt(const FileDescriptor& fd, const char* data, std::size_t size, std::int64_t offset,
             std::string_view name);
// Writes at the descriptor's own offset (an appending file's end).
void WriteAll(const FileDescriptor& fd, const char* data, std::size_t size, std::string_view name);
// Starts the bytes from `offset` on their way to the disk without waiting.
void StartWriteback(const FileDescriptor& fd, std::int64_t offset, std::int64_t bytes,
                    std::string_view name);
void SyncFile(const FileDescriptor& fd, std::string_view name);
// Syncs the host `directory` ("" for the current one), so that a rename or an
// erasure in it reaches the disk before anything done after it.
void SyncDirectory(const std::string& directory, std::string_view name);

}  // namespace common
