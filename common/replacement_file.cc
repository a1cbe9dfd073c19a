#include "common/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/dos_path.h"
#include "common/error.h"
#include "common/safe_open.h"

namespace common {

namespace {

// Records are gathered into writes of this many bytes.
constexpr std::size_t kChunkBytes = 64 * 1024;
// Written bytes are sent on to the disk in runs of about this many bytes.
constexpr std::int64_t kWritebackBytes = 1024 * 1024;

// The new file takes the rights of the file it was made from, as far as the
// running user may give them: root keeps owner and group, another user the
// group where it belongs to it; the permission bits always, and never a
// set-id or sticky bit, which no data file of the door has.
void TakeRightsOf(int fd, const struct stat& model, std::string_view name) {
  if (fchown(fd, model.st_uid, model.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), model.st_gid) != 0) {
    // Not a member of the group: the file keeps ours.
  }
  if (fchmod(fd, model.st_mode & 0777) != 0) ThrowSystemError(errno, name, true);
}

// A file made afresh is never writable by others, whatever the umask.
void KeepFromOthers(int fd, std::string_view name) {
  struct stat st;
  if (fstat(fd, &st) != 0) ThrowSystemError(errno, name, true);
  if ((st.st_mode & S_IWOTH) != 0 && fchmod(fd, st.st_mode & 07775) != 0)
    ThrowSystemError(errno, name, true);
}

void SyncDirectoryAt(int directory, std::string_view name) {
  FileDescriptor fd(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen()) ThrowSystemError(errno, name, true);
  // Some file systems cannot sync a directory; their renames are as durable as they get.
  if (fsync(fd.Get()) != 0 && errno != EINVAL) ThrowSystemError(errno, name, true);
}

// A second name for the target, in its directory: a hard link taken before
// the rename keeps the old contents without copying them. An older file of
// that name, in any case, goes first (unlinkat removes a planted link itself,
// never what it points to); a target that does not exist leaves nothing to
// keep. False when a directory stands at the name, or something came back to
// it meanwhile: the generation is not kept, and the replacement goes on.
bool LinkPrevious(int directory, const std::string& target_entry, std::string_view previous_name) {
  if (std::optional<std::string> older = FindEntryAt(directory, previous_name))
    if (unlinkat(directory, older->c_str(), 0) != 0 && errno != ENOENT) {
      if (errno == EISDIR || errno == EPERM) return false;
      ThrowSystemErrorAt(errno, directory, previous_name, true);
    }
  if (linkat(directory, target_entry.c_str(), directory, std::string(previous_name).c_str(), 0) != 0) {
    if (errno == EEXIST) return false;
    if (errno != ENOENT) ThrowSystemErrorAt(errno, directory, previous_name, true);
  }
  return true;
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
  if (!state_.committed && !state_.temp_entry.empty())
    unlinkat(state_.target.Directory(), state_.temp_entry.c_str(), 0);
}

ReplacementStore ReplacementStore::Create(std::string_view temp_name, std::string_view target_name,
                                          std::size_t record_size, int model_fd) {
  State file;
  file.temp_name = std::string(temp_name);
  file.target_name = std::string(target_name);
  file.record_size = record_size;
  // A trusted link is replaced where it really lies; replacing the link
  // itself would leave the door reading the old file.
  file.target = ResolveEntry(HostPath(target_name), target_name);
  const int directory = file.target.Directory();
  // A FIFO or a device at the name is no data file to replace. Only a
  // refusal is decided here: the new file's rights come from the file read.
  struct stat there;
  if (fstatat(directory, file.target.Entry().c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(there.st_mode))
      throw RuntimeError(kAccessDenied, "access denied (not a regular file)", std::string(target_name));
  } else if (errno != ENOENT) {
    ThrowSystemError(errno, target_name, true);
  }
  struct stat model;
  const bool modelled = model_fd >= 0;
  if (modelled) StatusOf(model_fd, model, target_name);
  // Beside the target, so that the rename stays within one directory.
  if (std::optional<std::string> stale = FindEntryAt(directory, temp_name))
    if (unlinkat(directory, stale->c_str(), 0) != 0 && errno != ENOENT)
      ThrowSystemErrorAt(errno, directory, temp_name, true);
  // Private until it has the target's rights.
  int fd = openat(directory, std::string(temp_name).c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modelled ? 0600 : 0666);
  if (fd < 0) ThrowSystemErrorAt(errno, directory, temp_name, true);
  file.fd = FileDescriptor(fd);
  file.temp_entry = std::string(temp_name);
  ReplacementStore store(std::move(file));
  if (modelled)
    TakeRightsOf(fd, model, temp_name);
  else
    KeepFromOthers(fd, temp_name);
  return store;
}

void ReplacementStore::KeepPrivate() {
  if (fchmod(state_.fd.Get(), 0600) != 0) ThrowSystemError(errno, state_.temp_name, true);
}

void ReplacementStore::Write(const void* record) {
  if (!state_.fd.IsOpen()) ThrowError(kFileNotOpen, state_.temp_name);
  state_.buffer.append(static_cast<const char*>(record), state_.record_size);
  if (state_.buffer.size() >= kChunkBytes) FlushBuffer();
}

void ReplacementStore::WriteRun(const void* records, std::size_t count) {
  if (!state_.fd.IsOpen()) ThrowError(kFileNotOpen, state_.temp_name);
  // Through the buffer a chunk at a time, so a long run costs no more memory
  // than a record at a time; whole chunks that find the buffer empty go
  // straight out.
  const char* at = static_cast<const char*>(records);
  for (std::size_t left = count * state_.record_size; left > 0;) {
    if (state_.buffer.empty() && left >= kChunkBytes) {
      const std::size_t whole = left / kChunkBytes * kChunkBytes;
      WriteOut(at, whole);
      at += whole;
      left -= whole;
      continue;
    }
    const std::size_t piece = std::min(left, kChunkBytes - std::min(kChunkBytes, state_.buffer.size()));
    state_.buffer.append(at, piece);
    at += piece;
    left -= piece;
    if (state_.buffer.size() >= kChunkBytes) FlushBuffer();
  }
}

void ReplacementStore::FlushBuffer() {
  std::string pending = std::move(state_.buffer);
  state_.buffer.clear();
  WriteOut(pending.data(), pending.size());
}

void ReplacementStore::WriteOut(const char* bytes, std::size_t size) {
  State& s = state_;
  WriteAll(s.fd, bytes, size, s.temp_name);
  s.written += static_cast<std::int64_t>(size);
  // What is written starts on its way to the disk while the rest is made,
  // so the sync of the commit has less to wait for.
  if (s.written - s.written_back >= kWritebackBytes) {
    StartWriteback(s.fd, s.written_back, s.written - s.written_back, s.temp_name);
    s.written_back = s.written;
  }
}

bool ReplacementStore::Commit(std::string_view previous_name, const ReplaceGuard& guard) {
  State& s = state_;
  if (!s.fd.IsOpen()) ThrowError(kFileNotOpen, s.temp_name);
  FlushBuffer();
  SyncFile(s.fd, s.temp_name);
  const int directory = s.target.Directory();
  if (guard.before) {
    // Written in full: the guard gets the new file open for reading only, and
    // no descriptor of it open for writing is left (a read lease needs both).
    const std::string self = "/proc/self/fd/" + std::to_string(s.fd.Get());
    FileDescriptor read_only(open(self.c_str(), O_RDONLY | O_CLOEXEC));
    if (!read_only.IsOpen()) ThrowSystemError(errno, s.temp_name);
    s.fd.Close(s.temp_name, true);
    s.fd = std::move(read_only);
  }
  if (guard.before && !guard.before(s.fd.Get())) {
    s.fd.Close(s.temp_name, true);
    unlinkat(directory, s.temp_entry.c_str(), 0);
    s.temp_entry.clear();
    return false;
  }
  if (!previous_name.empty()) s.previous_kept = LinkPrevious(directory, s.target.Entry(), previous_name);
  // With a guard for afterwards the two files trade names, so that the old one
  // is still at hand if it must come back. A file system that cannot trade
  // names says EINVAL and gets a plain rename; any other error is a failed
  // rename like every other.
  bool traded = false;
  if (guard.after) {
    traded = renameat2(directory, s.temp_entry.c_str(), directory, s.target.Entry().c_str(), RENAME_EXCHANGE) == 0;
    if (!traded && errno != EINVAL) ThrowSystemErrorAt(errno, directory, s.target_name, true);
  }
  if (traded) {
    SyncDirectoryAt(directory, s.target_name);
    const bool keep = guard.after();
    if (!keep && renameat2(directory, s.temp_entry.c_str(), directory, s.target.Entry().c_str(),
                           RENAME_EXCHANGE) != 0)
      ThrowSystemErrorAt(errno, directory, s.target_name, true);
    // The temporary name now holds whichever file lost.
    s.committed = true;
    if (unlinkat(directory, s.temp_entry.c_str(), 0) != 0)
      ThrowSystemErrorAt(errno, directory, s.temp_name, true);
    s.fd.Close(s.temp_name, true);
    SyncDirectoryAt(directory, s.target_name);
    return keep;
  }
  s.fd.Close(s.temp_name, true);
  if (renameat(directory, s.temp_entry.c_str(), directory, s.target.Entry().c_str()) != 0)
    ThrowSystemErrorAt(errno, directory, s.target_name, true);
  s.committed = true;
  SyncDirectoryAt(directory, s.target_name);
  return true;
}

}  // namespace common
