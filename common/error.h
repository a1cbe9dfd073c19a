#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace common {

// The run-time error numbers, the classic DOS ones, so a sysop who knows the
// old programs reads the same numbers; each is also the exit code.
enum ErrorCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kSharingViolation = 32,
  kLockViolation = 33,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
  kHeapOverflow = 203,
  // A fault of the program itself, never of what it found (common/held_files.h).
  kInternalError = 204,
};

// The one error type of both programs: a failed file operation or console
// write. Only main catches it, reports it and exits with its code
// (common/run_main.h).
class RuntimeError : public std::exception {
 public:
  RuntimeError(int code, std::string reason, std::string file);

  int Code() const { return code_; }
  const std::string& Reason() const { return reason_; }
  const std::string& File() const { return file_; }
  // «Runtime error 2: file not found: DEPOSIT.DAT», ready for a terminal
  // (common::TerminalText); File() keeps the name's own bytes.
  std::string Report() const;
  const char* what() const noexcept override { return report_.c_str(); }

 private:
  int code_;
  std::string reason_;
  std::string file_;
  std::string report_;
};

// Maps a host errno onto the DOS number and reason, and throws. `writing`
// tells an I/O error of a write (101) from one of a read (100).
[[noreturn]] void ThrowSystemError(int err, std::string_view file, bool writing = false);
// ThrowSystemError for a call that was to change the host `directory`
// (absolute): make, write, rename or remove an entry of it. A read-only file
// system is, for these programs, mostly a service's sandbox that was not
// given the directory, and the reason says so and names it: «access denied
// (read-only file system; a systemd unit's ReadWritePaths must include
// /srv/dos/c/RA)». ThrowSystemError gives the same reason for a directory
// it takes from the DOS name.
[[noreturn]] void ThrowSystemErrorIn(int err, std::string_view file, bool writing, std::string_view directory);
// Throws the error of that number with its usual reason.
[[noreturn]] void ThrowError(int code, std::string_view file);
// The DOS number for a host errno (EIO of a write gives 101, of a read 100).
int DosCodeOf(int err, bool writing);

}  // namespace common
