#include "common/error.h"

#include <cerrno>
#include <cstring>

#include "common/cp437.h"
#include "common/dos_path.h"
#include "common/signals.h"

namespace common {

namespace {

const char* ReasonOf(int code) {
  switch (code) {
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kSharingViolation: return "sharing violation";
    case kLockViolation: return "lock violation";
    case kDiskReadError: return "disk read error";
    case kDiskWriteError: return "disk write error";
    case kFileNotOpen: return "file not open";
    case kHeapOverflow: return "heap overflow";
    case kInternalError: return "internal error";
  }
  return "error";
}

}  // namespace

RuntimeError::RuntimeError(int code, std::string reason, std::string file)
    : code_(code), reason_(std::move(reason)), file_(std::move(file)) {
  // The name may come from a file that another user wrote (a log name in
  // DEPOSIT.CFG): it goes to the terminal as glyphs, never as control bytes.
  report_ = "Runtime error " + std::to_string(code_) + ": " + TerminalText(reason_);
  if (!file_.empty()) report_ += ": " + TerminalText(file_);
}

std::string RuntimeError::Report() const { return report_; }

int DosCodeOf(int err, bool writing) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ELOOP:
    case EEXIST: return kAccessDenied;
    case EBADF: return kFileNotOpen;
    case ENOMEM: return kHeapOverflow;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskWriteError;
    default: return writing ? kDiskWriteError : kDiskReadError;
  }
}

void ThrowError(int code, std::string_view file) {
  throw RuntimeError(code, ReasonOf(code), std::string(file));
}

void ThrowSystemErrorIn(int err, std::string_view file, bool writing, std::string_view directory) {
  // A call that a signal interrupted is no I/O error: when the signal asked
  // the program to leave, it leaves.
  if (err == EINTR) LeaveIfAsked();
  int code = DosCodeOf(err, writing);
  std::string reason = ReasonOf(code);
  // The host's words help the sysop where the DOS number is coarse.
  if (err == EROFS && !directory.empty())
    reason += " (read-only file system; a systemd unit's ReadWritePaths must include " + std::string(directory) + ")";
  else if (code == kDiskReadError || code == kDiskWriteError || err == EROFS || err == EISDIR)
    reason += std::string(" (") + std::strerror(err) + ")";
  throw RuntimeError(code, std::move(reason), std::string(file));
}

void ThrowSystemError(int err, std::string_view file, bool writing) {
  // Only a name is known here: the directory is the one it names.
  ThrowSystemErrorIn(err, file, writing, err == EROFS ? RealDirectoryOf(HostPath(file)) : std::string());
}

}  // namespace common
