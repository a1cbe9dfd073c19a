#include "common/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/dos_path.h"
#include "common/error.h"

namespace common {

namespace {

// Records are gathered into writes of this many bytes.
constexpr std::size_t kChunkBytes = 64 * 1024;
// Written bytes are sent on to the disk in runs of about this many bytes.
constexpr std::int64_t kWritebackBytes = 1024 * 1024;

// A second name for the file at `target_path`, in its directory: a hard link
// taken before the rename keeps the old contents without copying them. An
// older file of that name, in any case, goes first (unlink removes a planted
// link itself, never what it points to); a target that does not exist leaves
// nothing to keep.
void LinkPrevious(const std::string& target_path, std::string_view previous_name) {
  std::string directory = DirectoryOf(target_path);
  if (std::optional<std::string> older = FindEntry(directory, previous_name)) {
    std::string older_path = JoinPath(directory, *older);
    if (unlink(older_path.c_str()) != 0 && errno != ENOENT) ThrowSystemError(errno, previous_name, true);
  }
  std::string previous_path = JoinPath(directory, previous_name);
  if (link(target_path.c_str(), previous_path.c_str()) != 0 && errno != ENOENT)
    ThrowSystemError(errno, previous_name, true);
}

}  // namespace

ReplacementStore& ReplacementStore::operator=(ReplacementStore&& other) noexcept {
  if (this != &other) {
    ReplacementStore old(std::move(*this));  // abandons its own temporary file
    state_ = std::exchange(other.state_, {});
  }
  return *this;
}

ReplacementStore::~ReplacementStore() {
  if (!state_.committed && !state_.temp_path.empty()) unlink(state_.temp_path.c_str());
}

ReplacementStore ReplacementStore::Create(std::string_view temp_name, std::string_view target_name,
                                          std::size_t record_size) {
  State file;
  file.temp_name = std::string(temp_name);
  file.target_name = std::string(target_name);
  file.record_size = record_size;
  file.target_path = HostPath(target_name);
  // A target that is a symbolic link (a data file kept in the door's own
  // directory) is replaced where it really lies; replacing the link would
  // leave the door reading the old file.
  struct stat st;
  if (lstat(file.target_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(file.target_path.c_str(), nullptr)) {
      file.target_path = real;
      std::free(real);
    }
  }
  // Beside the target, so that the rename stays within one file system.
  std::string directory = DirectoryOf(file.target_path);
  if (std::optional<std::string> stale = FindEntry(directory, temp_name)) {
    std::string stale_path = JoinPath(directory, *stale);
    if (unlink(stale_path.c_str()) != 0 && errno != ENOENT) ThrowSystemError(errno, temp_name, true);
  }
  std::string temp_path = JoinPath(directory, temp_name);
  file.fd = OpenFile(temp_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666, temp_name, true);
  file.temp_path = temp_path;
  ReplacementStore store(std::move(file));
  State& made = store.state_;
  // The new file keeps the target's permissions (and, where allowed, its
  // group), so a file shared with the door stays readable by it.
  if (stat(made.target_path.c_str(), &st) == 0) {
    if (fchown(made.fd.Get(), static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Not a member of the group: the file keeps ours.
    }
    if (fchmod(made.fd.Get(), st.st_mode & 07777) != 0) ThrowSystemError(errno, temp_name, true);
  }
  return store;
}

void ReplacementStore::Write(const void* record) {
  if (!state_.fd.IsOpen()) ThrowError(kFileNotOpen, state_.temp_name);
  state_.buffer.append(static_cast<const char*>(record), state_.record_size);
  if (state_.buffer.size() >= kChunkBytes) FlushBuffer();
}

void ReplacementStore::FlushBuffer() {
  State& s = state_;
  std::string pending = std::move(s.buffer);
  s.buffer.clear();
  WriteAll(s.fd, pending.data(), pending.size(), s.temp_name);
  s.written += static_cast<std::int64_t>(pending.size());
  // What is written starts on its way to the disk while the rest is made,
  // so the sync of the commit has less to wait for.
  if (s.written - s.written_back >= kWritebackBytes) {
    StartWriteback(s.fd, s.written_back, s.written - s.written_back, s.temp_name);
    s.written_back = s.written;
  }
}

void ReplacementStore::Commit(std::string_view previous_name) {
  State& s = state_;
  if (!s.fd.IsOpen()) ThrowError(kFileNotOpen, s.temp_name);
  FlushBuffer();
  SyncFile(s.fd, s.temp_name);
  s.fd.Close(s.temp_name, true);
  if (!previous_name.empty()) LinkPrevious(s.target_path, previous_name);
  if (rename(s.temp_path.c_str(), s.target_path.c_str()) != 0)
    ThrowSystemError(errno, s.target_name, true);
  s.committed = true;
  SyncDirectory(DirectoryOf(s.target_path), s.target_name);
}

}  // namespace common
