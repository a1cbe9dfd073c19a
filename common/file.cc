#include "common/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "common/error.h"

namespace common {

namespace {

// Sequential reads fetch, and pending writes gather, up to this many bytes.
constexpr std::size_t kChunkBytes = 64 * 1024;
// Written pages are sent on to the disk in runs of about this many bytes.
constexpr std::int64_t kWritebackBytes = 2 * 1024 * 1024;
constexpr std::int64_t kPageBytes = 4096;
// Find-first took a name or pattern of at most this many characters.
constexpr std::size_t kMaxFindLength = 128;
constexpr char kCtrlZ = 26;
constexpr std::size_t kMaxLineLength = 255;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char FoldChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool FoldedEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

std::string Join(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of `directory` spelled like `name` without regard to case: the
// exact spelling when it exists, else the first folded match in byte order
// (so the choice does not depend on the order of the directory), else none.
std::optional<std::string> FindEntry(const std::string& directory, std::string_view name) {
  std::string exact = Join(directory, name);
  if (EntryExists(exact)) return std::string(name);
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* entry = readdir(dir)) {
    std::string_view candidate = entry->d_name;
    if (FoldedEqual(candidate, name) && (!best || candidate < *best)) best = std::string(candidate);
  }
  closedir(dir);
  return best;
}

int CheckedClose(int fd) {
  // After EINTR Linux has closed the descriptor already; retrying would close
  // a descriptor that may since belong to someone else.
  int result = close(fd);
  if (result != 0 && errno == EINTR) return 0;
  return result;
}

// The directory that holds `path` ("" for the current directory).
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A name whose directory is missing is "path not found", as on DOS.
[[noreturn]] void ThrowOpenError(int err, const std::string& path, std::string_view name,
                                 bool writing) {
  if (err == ENOENT) {
    std::string directory = DirectoryOf(path);
    struct stat st;
    if (!directory.empty() && stat(directory.c_str(), &st) != 0) ThrowError(kPathNotFound, name);
  }
  ThrowSystemError(err, name, writing);
}

// A descriptor that is open on a directory is refused like DOS refused it.
void RefuseDirectory(int fd, std::string_view name) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    ThrowSystemError(err, name);
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    ThrowError(kAccessDenied, name);
  }
}

std::int64_t SizeOf(int fd, std::string_view name) {
  struct stat st;
  if (fstat(fd, &st) != 0) ThrowSystemError(errno, name);
  return st.st_size;
}

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
std::size_t ReadAt(int fd, char* data, std::size_t size, std::int64_t offset,
                   std::string_view name) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError(errno, name);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void WriteAt(int fd, const char* data, std::size_t size, std::int64_t offset,
             std::string_view name) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError(errno, name, true);
    }
    if (n == 0) ThrowSystemError(ENOSPC, name, true);
    done += static_cast<std::size_t>(n);
  }
}

void WriteAll(int fd, const char* data, std::size_t size, std::string_view name) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError(errno, name, true);
    }
    if (n == 0) ThrowSystemError(ENOSPC, name, true);
    done += static_cast<std::size_t>(n);
  }
}

void SyncDirectory(const std::string& directory, std::string_view name) {
  int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowSystemError(errno, name, true);
  if (fsync(fd) != 0 && errno != EINVAL) {
    int err = errno;
    close(fd);
    ThrowSystemError(err, name, true);
  }
  close(fd);
}

// "*" matches any run of characters, "?" any one character, both without
// regard to case; "NAME.*" also matches "NAME" with no extension, as DOS did.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || FoldChar(pattern[p]) == FoldChar(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  if (p == pattern.size()) return true;
  return pattern.substr(p) == ".*" && name.find('.') == std::string_view::npos;
}

// A page of a mapping that cannot be had (a disk error, a full disk, the file
// cut meanwhile) is a SIGBUS; WriteMapped turns it back into a failed write.
sigjmp_buf* g_mapping_fault = nullptr;

void OnMappingFault(int) { siglongjmp(*g_mapping_fault, 1); }

// Maps a file for writing and catches the faults of its pages for as long as
// it lives.
class GuardedMapping {
 public:
  GuardedMapping(int fd, std::int64_t bytes) : bytes_(static_cast<std::size_t>(bytes)) {
    void* map = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return;
    struct sigaction fault {};
    fault.sa_handler = OnMappingFault;
    // Not blocked in the handler, so that the jump out of it, which keeps
    // the signal mask as it is, leaves SIGBUS open.
    fault.sa_flags = SA_NODEFER;
    sigemptyset(&fault.sa_mask);
    if (sigaction(SIGBUS, &fault, &previous_) != 0) {
      munmap(map, bytes_);
      return;
    }
    data_ = static_cast<char*>(map);
  }
  GuardedMapping(const GuardedMapping&) = delete;
  GuardedMapping& operator=(const GuardedMapping&) = delete;
  ~GuardedMapping() {
    if (data_ != nullptr) Unmap();
  }
  char* Data() const { return data_; }
  // False when the pages could not be let go (their writes are in the page
  // cache all the same).
  bool Unmap() {
    sigaction(SIGBUS, &previous_, nullptr);
    g_mapping_fault = nullptr;
    bool unmapped = munmap(data_, bytes_) == 0;
    data_ = nullptr;
    return unmapped;
  }

 private:
  std::size_t bytes_;
  char* data_ = nullptr;
  struct sigaction previous_ {};
};

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// ---------------------------------------------------------------- names

std::string HostPath(std::string_view name) {
  std::string path;  // the host path built so far; "" is the current directory
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    std::string variable = std::string("TILLKEEP_DRIVE_") + FoldChar(rest[0]);
    const char* base = std::getenv(variable.c_str());
    path = (base != nullptr && *base != '\0') ? base : "/";
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    path = "/";
  }
  bool trailing = !rest.empty() && IsSeparator(rest.back());
  bool searching = true;  // once a component is missing, the rest cannot exist
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view component = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (component.empty()) continue;
    if (component == "." || component == ".." || !searching) {
      path = Join(path, component);
      continue;
    }
    std::optional<std::string> found = FindEntry(path, component);
    searching = found.has_value();
    path = Join(path, found ? *found : std::string(component));
  }
  if (trailing && !path.empty() && path.back() != '/') path += '/';
  return path;
}

namespace {

bool FindFirst(std::string_view wanted) {
  try {
    std::size_t split = 0;  // where the file part starts
    for (std::size_t i = 0; i < wanted.size(); ++i)
      if (IsSeparator(wanted[i]) || (i == 1 && wanted[i] == ':')) split = i + 1;
    std::string_view pattern = wanted.substr(split);
    if (pattern.empty()) return false;
    if (pattern.find_first_of("*?") == std::string_view::npos) return IsRegularFile(HostPath(wanted));
    std::string directory = split == 0 ? std::string() : HostPath(wanted.substr(0, split));
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
      std::string_view candidate = entry->d_name;
      // A wildcard does not reach the host's hidden files.
      if (candidate.front() == '.' && pattern.front() != '.') continue;
      if (WildcardMatch(pattern, candidate) && IsRegularFile(Join(directory, candidate))) {
        found = true;
        break;
      }
    }
    closedir(dir);
    return found;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool FileExists(std::string_view wanted) {
  return FindFirst(wanted.substr(0, std::min(wanted.size(), kMaxFindLength)));
}

bool FileExistsWhole(std::string_view wanted) { return FindFirst(wanted); }

void EraseFile(std::string_view name) {
  std::string path = HostPath(name);
  if (unlink(path.c_str()) != 0) ThrowOpenError(errno, path, name, true);
}

void EraseFileDurably(std::string_view name) {
  std::string path = HostPath(name);
  if (unlink(path.c_str()) != 0) ThrowOpenError(errno, path, name, true);
  SyncDirectory(DirectoryOf(path), name);
}

void RenameFile(std::string_view from, std::string_view to) {
  std::string from_path = HostPath(from);
  std::string to_path = HostPath(to);
  // As on DOS, a rename never replaces a file that exists.
  if (renameat2(AT_FDCWD, from_path.c_str(), AT_FDCWD, to_path.c_str(), RENAME_NOREPLACE) == 0)
    return;
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {  // a file system without RENAME_NOREPLACE
    if (EntryExists(to_path)) ThrowError(kAccessDenied, to);
    if (rename(from_path.c_str(), to_path.c_str()) == 0) return;
    err = errno;
  }
  if (err == EEXIST || err == ENOTEMPTY) ThrowError(kAccessDenied, to);
  if (err == ENOENT && !EntryExists(from_path)) ThrowOpenError(err, from_path, from, true);
  ThrowOpenError(err, to_path, to, true);
}

TextWriter::TextWriter(TextWriter&& other) noexcept { *this = std::move(other); }

TextWriter& TextWriter::operator=(TextWriter&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

TextWriter::~TextWriter() {
  if (fd_ < 0) return;
  try {
    Flush();
  } catch (...) {
  }
  close(fd_);
}

TextWriter TextWriter::Append(std::string_view name) {
  std::string path = HostPath(name);
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) ThrowOpenError(errno, path, name, true);
  TextWriter writer;
  writer.fd_ = fd;
  writer.name_ = std::string(name);
  return writer;
}

void TextWriter::Write(std::string_view text) {
  if (fd_ < 0) ThrowError(kFileNotOpen, name_);
  buffer_.append(text);
  if (buffer_.size() >= kChunkBytes) Flush();
}

void TextWriter::Flush() {
  if (fd_ < 0) ThrowError(kFileNotOpen, name_);
  std::string pending = std::move(buffer_);
  buffer_.clear();
  WriteAll(fd_, pending.data(), pending.size(), name_);
}

void TextWriter::Close() {
  Flush();
  int fd = std::exchange(fd_, -1);
  if (CheckedClose(fd) != 0) ThrowSystemError(errno, name_, true);
}

// ---------------------------------------------------------------- records

RecordFile::RecordFile(int fd, std::string name, std::size_t record_size, std::int64_t size,
                       Access access)
    : fd_(fd), name_(std::move(name)), record_size_(record_size), size_(size), access_(access) {}

RecordFile::RecordFile(RecordFile&& other) noexcept { *this = std::move(other); }

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    DiscardOnClose();
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    record_size_ = other.record_size_;
    size_ = other.size_;
    position_ = other.position_;
    access_ = other.access_;
    read_buffer_ = std::move(other.read_buffer_);
    read_offset_ = other.read_offset_;
    read_next_ = other.read_next_;
    write_buffer_ = std::move(other.write_buffer_);
    write_offset_ = other.write_offset_;
  }
  return *this;
}

RecordFile::~RecordFile() { DiscardOnClose(); }

// Whatever Write accepted is written, as it would have been without the
// buffer; only the report of a failure is lost.
void RecordFile::DiscardOnClose() noexcept {
  if (fd_ < 0) return;
  try {
    FlushWrites();
  } catch (...) {
  }
  close(fd_);
  fd_ = -1;
}

RecordFile RecordFile::Open(std::string_view name, std::size_t record_size, Access access) {
  std::string path = HostPath(name);
  int flags = (access == Access::kReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
  int fd = open(path.c_str(), flags);
  if (fd < 0) ThrowOpenError(errno, path, name, access != Access::kReadOnly);
  RefuseDirectory(fd, name);
  std::int64_t size;
  try {
    size = SizeOf(fd, name);
  } catch (...) {
    close(fd);
    throw;
  }
  return RecordFile(fd, std::string(name), record_size, size, access);
}

RecordFile RecordFile::Create(std::string_view name, std::size_t record_size) {
  std::string path = HostPath(name);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) ThrowOpenError(errno, path, name, true);
  return RecordFile(fd, std::string(name), record_size, 0, Access::kReadWrite);
}

void RecordFile::CheckOpen() const {
  if (fd_ < 0) ThrowError(kFileNotOpen, name_);
}

std::int32_t RecordFile::Count() const {
  std::int64_t count = size_ / static_cast<std::int64_t>(record_size_);
  return static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX));
}

std::int32_t RecordFile::Position() const { return position_; }

void RecordFile::Seek(std::int32_t record) {
  CheckOpen();
  FlushWrites();
  // Beyond the last record there is nothing to read and nowhere to write
  // without leaving a hole.
  if (record < 0 || record > Count()) ThrowError(kDiskReadError, name_);
  position_ = record;
  read_buffer_.clear();
  read_offset_ = 0;
}

void RecordFile::Read(void* record) {
  CheckOpen();
  FlushWrites();
  std::int64_t offset = static_cast<std::int64_t>(position_) * static_cast<std::int64_t>(record_size_);
  if (offset + static_cast<std::int64_t>(record_size_) > size_) ThrowError(kDiskReadError, name_);
  bool cached = offset >= read_offset_ &&
                offset + static_cast<std::int64_t>(record_size_) <=
                    read_offset_ + static_cast<std::int64_t>(read_buffer_.size());
  if (!cached) {
    // A run of reads in order fetches ahead; a read after a jump fetches only
    // its own record, so reading here and there stays cheap.
    std::size_t want = record_size_;
    if (offset == read_next_)
      want = std::max<std::size_t>(record_size_, kChunkBytes / record_size_ * record_size_);
    read_buffer_.resize(want);
    std::size_t got = ReadAt(fd_, read_buffer_.data(), want, offset, name_);
    read_buffer_.resize(got);
    read_offset_ = offset;
    if (got < record_size_) {
      read_buffer_.clear();
      ThrowError(kDiskReadError, name_);
    }
  }
  std::memcpy(record, read_buffer_.data() + (offset - read_offset_), record_size_);
  read_next_ = offset + static_cast<std::int64_t>(record_size_);
  ++position_;
}

void RecordFile::Write(const void* record) {
  CheckOpen();
  if (access_ == Access::kReadOnly) ThrowError(kAccessDenied, name_);
  auto size = static_cast<std::int64_t>(record_size_);
  std::int64_t offset = static_cast<std::int64_t>(position_) * size;
  bool follows = !write_buffer_.empty() &&
                 offset == write_offset_ + static_cast<std::int64_t>(write_buffer_.size());
  if (!follows || write_buffer_.size() + record_size_ > kChunkBytes) {
    FlushWrites();
    write_offset_ = offset;
  }
  const char* bytes = static_cast<const char*>(record);
  write_buffer_.append(bytes, record_size_);
  // The read-ahead must show what was written.
  std::int64_t read_end = read_offset_ + static_cast<std::int64_t>(read_buffer_.size());
  std::int64_t from = std::max(offset, read_offset_);
  std::int64_t to = std::min(offset + size, read_end);
  if (from < to)
    std::memcpy(read_buffer_.data() + (from - read_offset_), bytes + (from - offset),
                static_cast<std::size_t>(to - from));
  size_ = std::max(size_, offset + size);
  ++position_;
}

void RecordFile::FlushWrites() {
  if (write_buffer_.empty()) return;
  std::string pending = std::move(write_buffer_);
  write_buffer_.clear();
  WriteAt(fd_, pending.data(), pending.size(), write_offset_, name_);
}

bool RecordFile::WriteMapped(std::size_t count,
                             const std::function<PlacedRecord(std::size_t)>& record_at) {
  CheckOpen();
  if (access_ == Access::kReadOnly) ThrowError(kAccessDenied, name_);
  if (count == 0) return true;
  FlushWrites();
  const std::int32_t records = Count();
  const std::int64_t bytes = static_cast<std::int64_t>(records) * static_cast<std::int64_t>(record_size_);
  if (bytes == 0) ThrowError(kDiskWriteError, name_);
  // The blocks of a hole would be allocated by a page fault, where a full
  // disk can only be a signal.
  if (lseek(fd_, 0, SEEK_HOLE) < bytes) return false;
  GuardedMapping mapping(fd_, bytes);
  if (mapping.Data() == nullptr) return false;
  read_buffer_.clear();
  read_offset_ = 0;
  volatile bool faulted = false;
  volatile bool misplaced = false;
  volatile int writeback_error = 0;
  // The pages behind the records written so far start on their way to the
  // disk while the rest are written, so the Sync that follows has less to
  // wait for.
  std::int64_t written_back = 0;
  sigjmp_buf jump;
  g_mapping_fault = &jump;
  if (sigsetjmp(jump, 0) == 0) {
    for (std::size_t i = 0; i < count; ++i) {
      PlacedRecord placed = record_at(i);
      if (placed.record < 0 || placed.record >= records) {
        misplaced = true;
        break;
      }
      const std::int64_t offset = static_cast<std::int64_t>(placed.record) * static_cast<std::int64_t>(record_size_);
      std::memcpy(mapping.Data() + offset, placed.bytes, record_size_);
      if (offset - written_back >= kWritebackBytes) {
        const std::int64_t to = offset / kPageBytes * kPageBytes;
        if (sync_file_range(fd_, written_back, to - written_back, SYNC_FILE_RANGE_WRITE) != 0) {
          writeback_error = errno;
          break;
        }
        written_back = to;
      }
    }
  } else {
    faulted = true;
  }
  bool unmapped = mapping.Unmap();
  if (faulted || misplaced) ThrowError(kDiskWriteError, name_);
  if (writeback_error != 0) ThrowSystemError(writeback_error, name_, true);
  if (!unmapped) ThrowSystemError(errno, name_, true);
  return true;
}

std::int64_t RecordFile::ByteSize() const { return size_; }

void RecordFile::Truncate(std::int64_t bytes) {
  CheckOpen();
  if (access_ == Access::kReadOnly) ThrowError(kAccessDenied, name_);
  FlushWrites();
  if (ftruncate(fd_, static_cast<off_t>(bytes)) != 0) ThrowSystemError(errno, name_, true);
  size_ = bytes;
  read_buffer_.clear();
  read_offset_ = 0;
  if (position_ > Count()) position_ = Count();
}

void RecordFile::Flush() {
  CheckOpen();
  FlushWrites();
}

void RecordFile::Sync() {
  Flush();
  if (fsync(fd_) != 0) ThrowSystemError(errno, name_, true);
}

void RecordFile::Close() {
  CheckOpen();
  FlushWrites();
  int fd = std::exchange(fd_, -1);
  if (CheckedClose(fd) != 0) ThrowSystemError(errno, name_, true);
}

// ---------------------------------------------------------------- rewrite

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept { *this = std::move(other); }

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    Abandon();
    fd_ = std::exchange(other.fd_, -1);
    temp_path_ = std::exchange(other.temp_path_, {});
    target_path_ = std::move(other.target_path_);
    temp_name_ = std::move(other.temp_name_);
    target_name_ = std::move(other.target_name_);
    record_size_ = other.record_size_;
    buffer_ = std::move(other.buffer_);
    written_ = other.written_;
    written_back_ = other.written_back_;
    committed_ = other.committed_;
  }
  return *this;
}

ReplacementFile::~ReplacementFile() { Abandon(); }

void ReplacementFile::Abandon() noexcept {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!committed_ && !temp_path_.empty()) unlink(temp_path_.c_str());
  temp_path_.clear();
}

ReplacementFile ReplacementFile::Create(std::string_view temp_name, std::string_view target_name,
                                        std::size_t record_size) {
  ReplacementFile file;
  file.temp_name_ = std::string(temp_name);
  file.target_name_ = std::string(target_name);
  file.record_size_ = record_size;
  file.target_path_ = HostPath(target_name);
  // A target that is a symbolic link (a data file kept in the door's own
  // directory) is replaced where it really lies; replacing the link would
  // leave the door reading the old file.
  struct stat st;
  if (lstat(file.target_path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(file.target_path_.c_str(), nullptr)) {
      file.target_path_ = real;
      std::free(real);
    }
  }
  // Beside the target, so that the rename stays within one file system.
  std::string directory = DirectoryOf(file.target_path_);
  if (std::optional<std::string> stale = FindEntry(directory, temp_name)) {
    std::string stale_path = Join(directory, *stale);
    if (unlink(stale_path.c_str()) != 0 && errno != ENOENT) ThrowSystemError(errno, temp_name, true);
  }
  std::string temp_path = Join(directory, temp_name);
  int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) ThrowOpenError(errno, temp_path, temp_name, true);
  file.fd_ = fd;
  file.temp_path_ = temp_path;
  // The new file keeps the target's permissions (and, where allowed, its
  // group), so a file shared with the door stays readable by it.
  if (stat(file.target_path_.c_str(), &st) == 0) {
    if (fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Not a member of the group: the file keeps ours.
    }
    if (fchmod(fd, st.st_mode & 07777) != 0) ThrowSystemError(errno, temp_name, true);
  }
  return file;
}

void ReplacementFile::Write(const void* record) {
  if (fd_ < 0) ThrowError(kFileNotOpen, temp_name_);
  buffer_.append(static_cast<const char*>(record), record_size_);
  if (buffer_.size() >= kChunkBytes) FlushBuffer();
}

void ReplacementFile::FlushBuffer() {
  std::string pending = std::move(buffer_);
  buffer_.clear();
  WriteAll(fd_, pending.data(), pending.size(), temp_name_);
  written_ += static_cast<std::int64_t>(pending.size());
  // What is written starts on its way to the disk while the rest is made,
  // so the sync of the commit has less to wait for.
  if (written_ - written_back_ >= kWritebackBytes / 2) {
    if (sync_file_range(fd_, written_back_, written_ - written_back_, SYNC_FILE_RANGE_WRITE) != 0)
      ThrowSystemError(errno, temp_name_, true);
    written_back_ = written_;
  }
}

void ReplacementFile::Commit() {
  if (fd_ < 0) ThrowError(kFileNotOpen, temp_name_);
  FlushBuffer();
  if (fsync(fd_) != 0) ThrowSystemError(errno, temp_name_, true);
  int fd = std::exchange(fd_, -1);
  if (CheckedClose(fd) != 0) ThrowSystemError(errno, temp_name_, true);
  if (rename(temp_path_.c_str(), target_path_.c_str()) != 0)
    ThrowSystemError(errno, target_name_, true);
  committed_ = true;
  SyncDirectory(DirectoryOf(target_path_), target_name_);
}

// ---------------------------------------------------------------- text

TextReader TextReader::Open(std::string_view name) {
  std::string path = HostPath(name);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowOpenError(errno, path, name, false);
  RefuseDirectory(fd, name);
  TextReader reader;
  reader.fd_ = fd;
  reader.name_ = std::string(name);
  return reader;
}

TextReader::TextReader(TextReader&& other) noexcept { *this = std::move(other); }

TextReader& TextReader::operator=(TextReader&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    buffer_ = std::move(other.buffer_);
    next_ = other.next_;
    at_end_ = other.at_end_;
    bytes_read_ = other.bytes_read_;
  }
  return *this;
}

TextReader::~TextReader() {
  if (fd_ >= 0) close(fd_);
}

// Makes at least one unread byte available; false at the physical end.
bool TextReader::Fill() {
  if (next_ < buffer_.size()) return true;
  if (at_end_) return false;
  if (fd_ < 0) ThrowError(kFileNotOpen, name_);
  buffer_.resize(kChunkBytes);
  ssize_t n;
  do {
    n = read(fd_, buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    buffer_.clear();
    ThrowSystemError(errno, name_);
  }
  buffer_.resize(static_cast<std::size_t>(n));
  bytes_read_ += n;
  next_ = 0;
  if (n == 0) at_end_ = true;
  return n > 0;
}

bool TextReader::ReadLine(std::string& line) {
  line.clear();
  if (!Fill()) return false;
  if (buffer_[next_] == kCtrlZ) {
    at_end_ = true;
    buffer_.clear();
    next_ = 0;
    return false;
  }
  while (Fill()) {
    const char* begin = buffer_.data() + next_;
    const char* end = buffer_.data() + buffer_.size();
    const char* stop = begin;
    while (stop < end && *stop != '\r' && *stop != '\n' && *stop != kCtrlZ) ++stop;
    auto run = static_cast<std::size_t>(stop - begin);
    line.append(begin, std::min(run, kMaxLineLength - line.size()));
    next_ += run;
    if (stop == end) continue;  // the line goes on in the next piece
    if (*stop == kCtrlZ) return true;  // the next call ends the file
    ++next_;
    if (*stop == '\r' && Fill() && buffer_[next_] == '\n') ++next_;
    return true;
  }
  return true;
}

void TextReader::Close() {
  if (fd_ < 0) ThrowError(kFileNotOpen, name_);
  int fd = std::exchange(fd_, -1);
  if (CheckedClose(fd) != 0) ThrowSystemError(errno, name_);
}

}  // namespace common
