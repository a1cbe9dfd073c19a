// The fault shim: an LD_PRELOAD library that counts a program's calls on its
// data files and makes the Nth one fail or kills the program there. Only calls
// on files of the current directory count (a relative path, or an absolute one
// under it, and the descriptors opened so), so the dynamic loader, the
// sanitizers and the C library's own files never shift the count.
//
// Environment:
//   FAULT_KIND   open, read, write, fsync, rename, unlink, truncate, or any
//   FAULT_AT     the call to fail, counting from 1 (0 or unset: none)
//   FAULT_ERRNO  ENOSPC, EIO, EACCES or a number (default EIO)
//   FAULT_ACTION fail (the call returns -1 with that errno) or kill (the
//                program gets SIGKILL instead of making the call)
//   FAULT_COUNTS a file to which, at exit, the counts of each kind are
//                written as "open 3\nread 10\n..."
// fsync stands for fsync, fdatasync and sync_file_range; rename for rename, renameat and
// renameat2; unlink for unlink and unlinkat (rmdir too); truncate for
// ftruncate and truncate; open for open, openat, creat and their 64 forms.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

enum Kind { kOpen, kRead, kWrite, kFsync, kRename, kUnlink, kTruncate, kKinds, kAny = kKinds };
static const char* const kKindNames[] = {"open", "read", "write", "fsync", "rename", "unlink", "truncate"};

static int g_ready;
static int g_kind = -1;
static long g_at;
static int g_errno = EIO;
static int g_kill;
static const char* g_counts_file;
static long g_counts[kKinds];
static long g_any;
static char g_cwd[4096];
static size_t g_cwd_len;
enum { kMaxFd = 65536 };
static unsigned char g_tracked[kMaxFd];

static void WriteCounts(void) {
  if (g_counts_file == NULL) return;
  static int (*real_open)(const char*, int, ...);
  if (real_open == NULL) real_open = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
  static ssize_t (*real_write)(int, const void*, size_t);
  if (real_write == NULL) real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  int fd = real_open(g_counts_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char text[512];
  int n = 0;
  for (int k = 0; k < kKinds; ++k) n += snprintf(text + n, sizeof text - n, "%s %ld\n", kKindNames[k], g_counts[k]);
  if (real_write(fd, text, (size_t)n) != n) {
  }
  close(fd);
}

static void Setup(void) {
  if (g_ready) return;
  g_ready = 1;
  const char* kind = getenv("FAULT_KIND");
  if (kind != NULL) {
    if (strcmp(kind, "any") == 0) g_kind = kAny;
    for (int k = 0; k < kKinds; ++k)
      if (strcmp(kind, kKindNames[k]) == 0) g_kind = k;
  }
  const char* at = getenv("FAULT_AT");
  if (at != NULL) g_at = strtol(at, NULL, 10);
  const char* err = getenv("FAULT_ERRNO");
  if (err != NULL) {
    if (strcmp(err, "ENOSPC") == 0) g_errno = ENOSPC;
    else if (strcmp(err, "EIO") == 0) g_errno = EIO;
    else if (strcmp(err, "EACCES") == 0) g_errno = EACCES;
    else g_errno = atoi(err);
  }
  const char* action = getenv("FAULT_ACTION");
  g_kill = action != NULL && strcmp(action, "kill") == 0;
  g_counts_file = getenv("FAULT_COUNTS");
  if (getcwd(g_cwd, sizeof g_cwd) != NULL) g_cwd_len = strlen(g_cwd);
  if (g_counts_file != NULL) atexit(WriteCounts);
}

__attribute__((constructor)) static void Init(void) { Setup(); }

static int InCurrentDirectory(const char* path) {
  if (path == NULL) return 0;
  if (path[0] != '/') return 1;
  return g_cwd_len > 0 && strncmp(path, g_cwd, g_cwd_len) == 0 &&
         (path[g_cwd_len] == '/' || path[g_cwd_len] == '\0');
}

static int AtPathCounts(int dirfd, const char* path) {
  if (path != NULL && path[0] == '/') return InCurrentDirectory(path);
  return dirfd == AT_FDCWD || (dirfd >= 0 && dirfd < kMaxFd && g_tracked[dirfd]);
}

static int Tracked(int fd) { return fd >= 0 && fd < kMaxFd && g_tracked[fd]; }

// Counts one call; nonzero when this call is to fail (errno set).
static int Fault(int kind) {
  Setup();
  long n = __atomic_add_fetch(&g_counts[kind], 1, __ATOMIC_SEQ_CST);
  long any = __atomic_add_fetch(&g_any, 1, __ATOMIC_SEQ_CST);
  if (g_at <= 0) return 0;
  if (!((g_kind == kind && n == g_at) || (g_kind == kAny && any == g_at))) return 0;
  if (g_kill) {
    WriteCounts();
    raise(SIGKILL);
  }
  errno = g_errno;
  return 1;
}

#define REAL(name)                      \
  static __typeof__(&name) real_##name; \
  if (real_##name == NULL) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

static int Opened(int fd) {
  if (fd >= 0 && fd < kMaxFd) g_tracked[fd] = 1;
  return fd;
}

static int OpenAt(const char* real_name, int dirfd, const char* path, int flags, mode_t mode) {
  int counts = AtPathCounts(dirfd, path);
  if (counts && Fault(kOpen)) return -1;
  typedef int (*OpenAtFn)(int, const char*, int, ...);
  OpenAtFn fn = (OpenAtFn)dlsym(RTLD_NEXT, real_name);
  int fd = fn(dirfd, path, flags, mode);
  if (counts) Opened(fd);
  return fd;
}

static int OpenPath(const char* real_name, const char* path, int flags, mode_t mode) {
  int counts = InCurrentDirectory(path);
  if (counts && Fault(kOpen)) return -1;
  typedef int (*OpenFn)(const char*, int, ...);
  OpenFn fn = (OpenFn)dlsym(RTLD_NEXT, real_name);
  int fd = fn(path, flags, mode);
  if (counts) Opened(fd);
  return fd;
}

static mode_t ModeOf(int flags, va_list ap) {
  return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  return OpenPath("open", path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  return OpenPath("open64", path, flags, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  return OpenAt("openat", dirfd, path, flags, mode);
}
int openat64(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = ModeOf(flags, ap);
  va_end(ap);
  return OpenAt("openat64", dirfd, path, flags, mode);
}
int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }
// The checked entry points of a build with _FORTIFY_SOURCE, which a program
// calls in place of the plain ones where the compiler can tell a size.
int __open_2(const char* path, int flags) { return OpenPath("open", path, flags, 0); }
int __open64_2(const char* path, int flags) { return OpenPath("open64", path, flags, 0); }
int __openat_2(int dirfd, const char* path, int flags) { return OpenAt("openat", dirfd, path, flags, 0); }
int __openat64_2(int dirfd, const char* path, int flags) {
  return OpenAt("openat64", dirfd, path, flags, 0);
}

int close(int fd) {
  REAL(close);
  if (fd >= 0 && fd < kMaxFd) g_tracked[fd] = 0;
  return real_close(fd);
}

int dup(int fd) {
  REAL(dup);
  int copy = real_dup(fd);
  if (Tracked(fd)) Opened(copy);
  return copy;
}

int dup2(int fd, int to) {
  REAL(dup2);
  int copy = real_dup2(fd, to);
  if (copy >= 0 && copy < kMaxFd && copy != fd) g_tracked[copy] = (unsigned char)Tracked(fd);
  return copy;
}

int dup3(int fd, int to, int flags) {
  REAL(dup3);
  int copy = real_dup3(fd, to, flags);
  if (copy >= 0 && copy < kMaxFd) g_tracked[copy] = (unsigned char)Tracked(fd);
  return copy;
}

int fcntl(int fd, int cmd, ...) {
  REAL(fcntl);
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  int result = real_fcntl(fd, cmd, arg);
  if ((cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC) && Tracked(fd)) Opened(result);
  return result;
}

ssize_t read(int fd, void* buf, size_t count) {
  REAL(read);
  if (Tracked(fd) && Fault(kRead)) return -1;
  return real_read(fd, buf, count);
}
ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  REAL(pread);
  if (Tracked(fd) && Fault(kRead)) return -1;
  return real_pread(fd, buf, count, offset);
}
ssize_t pread64(int fd, void* buf, size_t count, off_t offset) {
  REAL(pread64);
  if (Tracked(fd) && Fault(kRead)) return -1;
  return real_pread64(fd, buf, count, offset);
}
ssize_t __read_chk(int fd, void* buf, size_t count, size_t size) {
  (void)size;
  return read(fd, buf, count);
}
ssize_t __pread_chk(int fd, void* buf, size_t count, off_t offset, size_t size) {
  (void)size;
  return pread(fd, buf, count, offset);
}
ssize_t __pread64_chk(int fd, void* buf, size_t count, off_t offset, size_t size) {
  (void)size;
  return pread64(fd, buf, count, offset);
}
ssize_t write(int fd, const void* buf, size_t count) {
  REAL(write);
  if (Tracked(fd) && Fault(kWrite)) return -1;
  return real_write(fd, buf, count);
}
ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  REAL(pwrite);
  if (Tracked(fd) && Fault(kWrite)) return -1;
  return real_pwrite(fd, buf, count, offset);
}
ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
  REAL(pwrite64);
  if (Tracked(fd) && Fault(kWrite)) return -1;
  return real_pwrite64(fd, buf, count, offset);
}

int fsync(int fd) {
  REAL(fsync);
  if (Tracked(fd) && Fault(kFsync)) return -1;
  return real_fsync(fd);
}
int fdatasync(int fd) {
  REAL(fdatasync);
  if (Tracked(fd) && Fault(kFsync)) return -1;
  return real_fdatasync(fd);
}
int sync_file_range(int fd, off_t offset, off_t count, unsigned int flags) {
  REAL(sync_file_range);
  if (Tracked(fd) && Fault(kFsync)) return -1;
  return real_sync_file_range(fd, offset, count, flags);
}

int ftruncate(int fd, off_t length) {
  REAL(ftruncate);
  if (Tracked(fd) && Fault(kTruncate)) return -1;
  return real_ftruncate(fd, length);
}
int ftruncate64(int fd, off_t length) {
  REAL(ftruncate64);
  if (Tracked(fd) && Fault(kTruncate)) return -1;
  return real_ftruncate64(fd, length);
}
int truncate(const char* path, off_t length) {
  REAL(truncate);
  if (InCurrentDirectory(path) && Fault(kTruncate)) return -1;
  return real_truncate(path, length);
}

int rename(const char* from, const char* to) {
  REAL(rename);
  if ((InCurrentDirectory(from) || InCurrentDirectory(to)) && Fault(kRename)) return -1;
  return real_rename(from, to);
}
int renameat(int fromfd, const char* from, int tofd, const char* to) {
  REAL(renameat);
  if ((AtPathCounts(fromfd, from) || AtPathCounts(tofd, to)) && Fault(kRename)) return -1;
  return real_renameat(fromfd, from, tofd, to);
}
int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned flags) {
  REAL(renameat2);
  if ((AtPathCounts(fromfd, from) || AtPathCounts(tofd, to)) && Fault(kRename)) return -1;
  return real_renameat2(fromfd, from, tofd, to, flags);
}

int unlink(const char* path) {
  REAL(unlink);
  if (InCurrentDirectory(path) && Fault(kUnlink)) return -1;
  return real_unlink(path);
}
int unlinkat(int dirfd, const char* path, int flags) {
  REAL(unlinkat);
  if (AtPathCounts(dirfd, path) && Fault(kUnlink)) return -1;
  return real_unlinkat(dirfd, path, flags);
}
int rmdir(const char* path) {
  REAL(rmdir);
  if (InCurrentDirectory(path) && Fault(kUnlink)) return -1;
  return real_rmdir(path);
}
