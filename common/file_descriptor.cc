/*
 * Turns failing system calls on files into exceptions that carry the DOS name the caller passed,
 * not the host path. OpenFile hands out an owning FileDescriptor, and the calls below borrow its
 * number, so a throw from any of them leaves closing to the owner. Reads and writes loop until the
 * whole count is done. A read-only file system takes a longer way through the error code, which
 * first looks up the real directory to report.
 */
#include "common/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "common/dos_path.h"
#include "common/error.h"
#include "common/safe_open.h"
#include "common/signals.h"

namespace common {

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Without this test a move onto itself would close the descriptor and leave the object empty.
  if (this != &other) {
    Reset();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// The result of close is dropped because destruction and move assignment end here and must not
// throw.
void FileDescriptor::Reset() noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void FileDescriptor::Close(std::string_view name, bool writing) {
  // The number is taken out before closing, so when a throw follows, the destructor finds -1 and
  // closes nothing a second time.
  int fd = std::exchange(fd_, -1);
  if (fd < 0) ThrowError(kFileNotOpen, name);
  // After EINTR Linux has closed the descriptor already; retrying would close
  // a descriptor that may since belong to someone else.
  if (close(fd) != 0 && errno != EINTR) ThrowSystemError(errno, name, writing);
}

void ThrowOpenError(int err, const std::string& path, std::string_view name, bool writing) {
  // ENOENT can mean a missing file or a missing directory, and stat on the directory part tells
  // them apart. `err` is a copy, so a failing stat cannot alter what is reported below.
  if (err == ENOENT) {
    std::string directory = DirectoryOf(path);
    struct stat st;
    if (!directory.empty() && stat(directory.c_str(), &st) != 0) ThrowError(kPathNotFound, name);
  }
  ThrowSystemErrorIn(err, name, writing, err == EROFS ? RealDirectoryOf(path) : std::string());
}

std::string HostPathOf(int fd) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = readlink(self.c_str(), target.data(), target.size());
    if (n < 0) return {};
    // readlink cuts a long target silently, so a result that fills the buffer may be incomplete:
    // 255 bytes are accepted at size 256, but 256 bytes lead to another try with 512.
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      // Only a path of the host's own tree names a place a sandbox can list.
      return !target.empty() && target.front() == '/' ? target : std::string();
    }
    target.resize(target.size() * 2);
  }
}

void ThrowSystemErrorAt(int err, int directory, std::string_view name, bool writing) {
  if (err != EROFS) ThrowSystemError(err, name, writing);
  const std::string where = HostPathOf(directory);
  if (where.empty()) ThrowSystemError(err, name, writing);
  ThrowSystemErrorIn(err, name, writing, where);
}

FileDescriptor OpenFile(const std::string& path, int flags, unsigned mode, std::string_view name,
                        bool writing) {
  // O_EXCL counts only together with O_CREAT; alone it still gives kExisting.
  const Creation creation = (flags & O_CREAT) == 0 ? Creation::kExisting
                            : (flags & O_EXCL) != 0 ? Creation::kNew
                                                    : Creation::kExistingOrNew;
  FileDescriptor fd(SafeOpen(path, flags, creation, mode, name, writing));
  if ((flags & O_TRUNC) != 0 && ftruncate(fd.Get(), 0) != 0) ThrowSystemError(errno, name, true);
  return fd;
}

void RefuseDirectory(const FileDescriptor& fd, std::string_view name) {
  struct stat st;
  if (fstat(fd.Get(), &st) != 0) ThrowSystemError(errno, name);
  // Opening a directory read-only succeeds on Linux, so it has to be caught after the open.
  if (S_ISDIR(st.st_mode)) ThrowError(kAccessDenied, name);
}

void CheckWritable(int fd, std::string_view name) {
  // The descriptor's own file, not a name that may hold another by now.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  // AT_EACCESS tests the effective user, as a real open would; the default is the real user.
  if (faccessat(AT_FDCWD, self.c_str(), W_OK, AT_EACCESS) != 0) {
    // Saved at once, because the calls inside HostPathOf may overwrite errno.
    const int err = errno;
    const std::string file = err == EROFS ? HostPathOf(fd) : std::string();
    if (!file.empty()) ThrowSystemErrorIn(err, name, true, DirectoryOf(file));
    ThrowSystemError(err, name, true);
  }
}

void StatusOf(int fd, struct stat& st, std::string_view name) {
  if (fstat(fd, &st) != 0) ThrowSystemError(errno, name);
}

FileIdentity IdentityOf(const FileDescriptor& fd, std::string_view name) {
  struct stat st;
  StatusOf(fd.Get(), st, name);
  return IdentityOf(st);
}

FileIdentity IdentityOf(const struct stat& st) {
  // Inode numbers are unique only within one file system, hence the pair.
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::int64_t SizeOf(const FileDescriptor& fd, std::string_view name) {
  struct stat st;
  if (fstat(fd.Get(), &st) != 0) ThrowSystemError(errno, name);
  return st.st_size;
}

std::size_t ReadAt(const FileDescriptor& fd, char* data, std::size_t size, std::int64_t offset,
                   std::string_view name) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd.Get(), data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) {
        LeaveIfAsked();  // a read changes nothing; a write is always finished
        continue;
      }
      ThrowSystemError(errno, name);
    }
    // Zero is the end of the file: asked for 100 bytes with 60 left, the loop gets 60, then 0, and
    // returns 60.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void WriteAt(const FileDescriptor& fd, const char* data, std::size_t size, std::int64_t offset,
             std::string_view name) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd.Get(), data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError(errno, name, true);
    }
    // A zero return sets no errno and would repeat forever, so it is reported as a full disk.
    if (n == 0) ThrowSystemError(ENOSPC, name, true);
    done += static_cast<std::size_t>(n);
  }
}

void WriteAll(const FileDescriptor& fd, const char* data, std::size_t size, std::string_view name) {
  std::size_t done = 0;
  while (done < size) {
    // The kernel advances the offset itself, so only the data pointer moves on after a short
    // write.
    ssize_t n = write(fd.Get(), data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError(errno, name, true);
    }
    if (n == 0) ThrowSystemError(ENOSPC, name, true);
    done += static_cast<std::size_t>(n);
  }
}

void StartWriteback(const FileDescriptor& fd, std::int64_t offset, std::int64_t bytes,
                    std::string_view name) {
  // This neither waits nor writes the file's metadata, so SyncFile is still needed for durability.
  if (sync_file_range(fd.Get(), offset, bytes, SYNC_FILE_RANGE_WRITE) != 0)
    ThrowSystemError(errno, name, true);
}

void SyncFile(const FileDescriptor& fd, std::string_view name) {
  if (fsync(fd.Get()) != 0) ThrowSystemError(errno, name, true);
}

void SyncDirectory(const std::string& directory, std::string_view name) {
  FileDescriptor fd(open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen()) ThrowSystemError(errno, name, true);
  // Some file systems cannot sync a directory; their renames are as durable as they get.
  if (fsync(fd.Get()) != 0 && errno != EINVAL) ThrowSystemError(errno, name, true);
}

}  // namespace common
