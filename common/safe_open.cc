#include "common/safe_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/dos_path.h"
#include "common/error.h"
#include "common/held_files.h"
#include "common/signals.h"

namespace common {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;
// An entry that changes between two looks (a file swapped for a link, one
// removed just after it was found) is looked at again this often.
constexpr int kMaxRetries = 8;
// Another program holding a lease on the file (while it changes it) makes a
// non-blocking open fail at once; the holder has been told to finish. The
// open then waits for it (OpenLeased), or, where that cannot be had, is
// tried again, for as long as the kernel lets a holder take.
constexpr auto kLeaseWait = std::chrono::seconds(60);

[[noreturn]] void Refuse(std::string_view why, std::string_view name) {
  throw RuntimeError(kAccessDenied, std::string("access denied (") + std::string(why) + ")",
                     std::string(name));
}

// A missing directory on the way is "path not found", as on DOS.
[[noreturn]] void ThrowWalkError(int err, bool last, std::string_view name, bool writing) {
  if (err == ENOENT && !last) ThrowError(kPathNotFound, name);
  if (err == ENOTDIR) ThrowError(kPathNotFound, name);
  if (err == ELOOP) Refuse("too many symbolic links", name);
  ThrowSystemError(err, name, writing);
}

// A file that could not be made, or opened for writing, in `directory`: a
// read-only file system names the directory.
[[noreturn]] void ThrowOpenErrorAt(int err, int directory, std::string_view name, bool writing) {
  if (err == EROFS) ThrowSystemErrorAt(err, directory, name, writing);
  ThrowWalkError(err, true, name, writing);
}

// An open that a signal interrupted is tried again, unless the signal asked
// the program to leave.
int CheckedOpenAt(int directory, const char* entry, int flags, unsigned mode = 0) {
  int fd;
  while ((fd = openat(directory, entry, flags | O_CLOEXEC, mode)) < 0 && errno == EINTR)
    LeaveIfAsked();
  return fd;
}


// The walk through a path: the directory reached so far and the components
// still to go, the next on top.
struct Walk {
  FileDescriptor directory;
  std::vector<std::string> rest;
  int links = 0;
};

void PushComponents(Walk& walk, std::string_view path) {
  std::vector<std::string> components;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view component = path.substr(at, slash - at);
    if (!component.empty() && component != ".") components.emplace_back(component);
    at = slash + 1;
  }
  // A path that ends in "/" names a directory, never a file.
  if (!path.empty() && path.back() == '/') components.emplace_back(".");
  for (auto it = components.rbegin(); it != components.rend(); ++it) walk.rest.push_back(*it);
}

void StartAt(Walk& walk, bool absolute, std::string_view name) {
  int fd = CheckedOpenAt(AT_FDCWD, absolute ? "/" : ".", O_PATH | O_DIRECTORY);
  if (fd < 0) ThrowWalkError(errno, false, name, false);
  walk.directory = FileDescriptor(fd);
}

// `link` is an O_PATH descriptor of a symbolic link: its owner is checked and
// its target taken from the same inode, so nothing can be swapped in between.
// Its owner says who made it only where nobody else can rename entries of its
// directory: elsewhere a link of ours or root's may have been moved to the
// name from another.
void FollowLink(Walk& walk, int link, const struct stat& st, std::string_view name) {
  if (!TrustedLinkOwner(st.st_uid)) Refuse("a symbolic link of another user", name);
  struct stat directory;
  if (fstat(walk.directory.Get(), &directory) != 0) ThrowSystemError(errno, name);
  if (!OnlyUsChange(directory)) Refuse("a symbolic link in a directory that others may change", name);
  if (++walk.links > kMaxLinks) Refuse("too many symbolic links", name);
  std::string target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
  for (;;) {
    ssize_t n = readlinkat(link, "", target.data(), target.size());
    if (n < 0) ThrowSystemError(errno, name);
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  if (target.empty()) ThrowError(kFileNotFound, name);
  if (target.front() == '/') StartAt(walk, true, name);
  PushComponents(walk, target);
}

// Walks to the directory of the last component, following trusted links on
// the way and at the end; leaves that component on top of `rest`, not a link
// when it was looked at. With `exclusive`, a link at the end is an entry
// that exists, as for O_EXCL.
void WalkToLast(Walk& walk, std::string_view name, bool writing, bool exclusive = false) {
  while (!walk.rest.empty()) {
    const std::string component = walk.rest.back();
    const bool last = walk.rest.size() == 1;
    if (component == "..") {
      walk.rest.pop_back();
      int fd = CheckedOpenAt(walk.directory.Get(), "..", O_PATH | O_DIRECTORY);
      if (fd < 0) ThrowWalkError(errno, false, name, writing);
      walk.directory = FileDescriptor(fd);
      if (last) Refuse("not a regular file", name);
      continue;
    }
    if (last && component == ".") Refuse("not a regular file", name);
    FileDescriptor entry(CheckedOpenAt(walk.directory.Get(), component.c_str(), O_PATH | O_NOFOLLOW));
    if (entry.Get() < 0) {
      if (last && errno == ENOENT) return;  // a file still to be made
      ThrowWalkError(errno, last, name, writing);
    }
    struct stat st;
    if (fstat(entry.Get(), &st) != 0) ThrowSystemError(errno, name, writing);
    if (S_ISLNK(st.st_mode)) {
      if (last && exclusive) Refuse("the file exists already", name);
      walk.rest.pop_back();
      FollowLink(walk, entry.Get(), st, name);
      continue;
    }
    if (last) return;
    if (!S_ISDIR(st.st_mode)) ThrowError(kPathNotFound, name);
    walk.rest.pop_back();
    walk.directory = std::move(entry);
  }
  // Only a path of nothing but "." and ".." ends here: a directory.
  Refuse("not a regular file", name);
}

// An open of a file the program holds leased would wait on the program
// itself: it is refused before the open is tried (common/held_files.h). A
// look at the entry opens nothing.
void RefuseIfHeldAt(int directory, const std::string& entry, std::string_view name) {
  struct stat st;
  if (fstatat(directory, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  RefuseIfHeld(IdentityOf(st), name);
}

void StartWalk(Walk& walk, const std::string& path, std::string_view name) {
  if (path.empty()) ThrowError(kFileNotFound, name);
  StartAt(walk, path.front() == '/', name);
  PushComponents(walk, path);
}

// Nothing but a regular file is used: a FIFO would hang a read, a device or
// a socket is no data file.
void CheckRegular(const FileDescriptor& fd, std::string_view name, bool writing) {
  struct stat st;
  if (fstat(fd.Get(), &st) != 0) ThrowSystemError(errno, name, writing);
  if (!S_ISREG(st.st_mode)) Refuse(S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file", name);
}

// Another program holds a lease on the entry (the door's files, while a tool
// changes them). A non-blocking open only tells so, and one tried again
// later would find it leased again, since the holder may take a new lease
// the moment it lets go; a waiting open is let in when the holder lets go.
// The entry is looked at first through a descriptor that opens nothing (it
// neither breaks a lease nor waits on a FIFO), and only a regular file is
// then opened through that same descriptor, so nothing swapped in meanwhile
// can make the open wait for good. -1 (errno set) where the host has no
// /proc/self/fd.
int OpenLeased(int directory, const char* entry, int flags) {
  const FileDescriptor path(CheckedOpenAt(directory, entry, O_PATH | O_NOFOLLOW));
  if (path.Get() < 0) return -1;
  struct stat st;
  if (fstat(path.Get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = ENXIO;
    return -1;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(path.Get());
  return CheckedOpenAt(AT_FDCWD, self.c_str(), flags);
}

}  // namespace

bool TrustedLinkOwner(unsigned owner) { return owner == 0 || owner == geteuid(); }

bool OnlyUsChange(const struct stat& directory) {
  return TrustedLinkOwner(directory.st_uid) && (directory.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool OnlyUsChangeHere() {
  const FileDescriptor here(CheckedOpenAt(AT_FDCWD, ".", O_PATH | O_DIRECTORY));
  struct stat st;
  if (!here.IsOpen() || fstat(here.Get(), &st) != 0) ThrowSystemError(errno, ".");
  return OnlyUsChange(st);
}

FileDescriptor SafeOpen(const std::string& path, int flags, Creation creation, unsigned mode,
                        std::string_view name, bool writing) {
  const int access = flags & (O_ACCMODE | O_APPEND);
  const int base = access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  const auto lease_deadline = std::chrono::steady_clock::now() + kLeaseWait;
  for (int attempt = 0;; ++attempt) {
    Walk walk;
    StartWalk(walk, path, name);
    WalkToLast(walk, name, writing, creation == Creation::kNew);
    const std::string& entry = walk.rest.back();
    const int directory = walk.directory.Get();
    RefuseIfHeldAt(directory, entry, name);
    FileDescriptor fd;
    bool created = false;
    if (creation != Creation::kExisting) {
      fd = FileDescriptor(CheckedOpenAt(directory, entry.c_str(), base | O_CREAT | O_EXCL, mode));
      created = fd.IsOpen();
      if (!created && errno == EEXIST && creation == Creation::kNew)
        Refuse("the file exists already", name);
      if (!created && errno != EEXIST) ThrowOpenErrorAt(errno, directory, name, writing);
    }
    if (!fd.IsOpen()) fd = FileDescriptor(CheckedOpenAt(directory, entry.c_str(), base));
    if (!fd.IsOpen()) {
      const int err = errno;
      const bool changed = err == ELOOP || (err == ENOENT && creation == Creation::kExistingOrNew);
      if (changed && attempt < kMaxRetries) continue;  // swapped meanwhile: walk again
      if (err == EWOULDBLOCK) {
        fd = FileDescriptor(OpenLeased(directory, entry.c_str(), base & ~O_NONBLOCK));
        if (!fd.IsOpen()) {
          if (std::chrono::steady_clock::now() >= lease_deadline) ThrowError(kSharingViolation, name);
          SleepUnlessAsked(std::chrono::milliseconds(20));
          --attempt;
          continue;
        }
      }
    }
    if (!fd.IsOpen()) {
      const int err = errno;
      // A FIFO without a reader refuses a non-blocking open for writing.
      if (err == ENXIO) Refuse("not a regular file", name);
      if (err == EISDIR) Refuse(std::strerror(EISDIR), name);
      if (err == ELOOP) Refuse("a symbolic link of another user", name);
      ThrowOpenErrorAt(err, directory, name, writing);
    }
    CheckRegular(fd, name, writing);
    if (created) {
      // The umask may let others write; a file of the door's never lets them.
      struct stat st;
      if (fstat(fd.Get(), &st) != 0 || ((st.st_mode & S_IWOTH) != 0 && fchmod(fd.Get(), st.st_mode & 07775) != 0)) {
        int err = errno;
        unlinkat(directory, entry.c_str(), 0);
        ThrowSystemError(err, name, true);
      }
    }
    int status = fcntl(fd.Get(), F_GETFL);
    if (status < 0 || fcntl(fd.Get(), F_SETFL, status & ~O_NONBLOCK) != 0) ThrowSystemError(errno, name, writing);
    return fd;
  }
}

DirectoryEntry ResolveEntry(const std::string& path, std::string_view name) {
  Walk walk;
  StartWalk(walk, path, name);
  WalkToLast(walk, name, true);
  return DirectoryEntry(std::move(walk.directory), walk.rest.back());
}

void CheckAppendable(const std::string& path, std::string_view name) {
  for (int attempt = 0;; ++attempt) {
    Walk walk;
    StartWalk(walk, path, name);
    WalkToLast(walk, name, true);
    const std::string& entry = walk.rest.back();
    const int directory = walk.directory.Get();
    RefuseIfHeldAt(directory, entry, name);
    const FileDescriptor file(CheckedOpenAt(directory, entry.c_str(), O_PATH | O_NOFOLLOW));
    if (!file.IsOpen() && errno != ENOENT) ThrowWalkError(errno, true, name, true);
    if (file.IsOpen()) {
      struct stat st;
      if (fstat(file.Get(), &st) != 0) ThrowSystemError(errno, name, true);
      if (S_ISLNK(st.st_mode)) {
        // Swapped for a link since the walk looked: the open would walk again.
        if (attempt < kMaxRetries) continue;
        Refuse("a symbolic link of another user", name);
      }
      if (S_ISDIR(st.st_mode)) Refuse(std::strerror(EISDIR), name);
      if (!S_ISREG(st.st_mode)) Refuse("not a regular file", name);
    }
    // The kernel's own verdict on the inode the open would use (the file, or
    // for a new one its directory), by the effective ids, as open decides;
    // a read-only mount answers EROFS as the open would.
    const std::string self = "/proc/self/fd/" + std::to_string(file.IsOpen() ? file.Get() : directory);
    const int wanted = file.IsOpen() ? W_OK : W_OK | X_OK;
    if (faccessat(AT_FDCWD, self.c_str(), wanted, AT_EACCESS) != 0) ThrowWalkError(errno, true, name, true);
    return;
  }
}

}  // namespace common
