/*
 * Lets the log through when either of two tests passes: DEPOSIT.CFG has a trusted owner and mode,
 * or the log's directory is the current one. The log's path is resolved only if the first test
 * fails.
 */
#include "door/log_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/dos_path.h"
#include "common/error.h"
#include "common/file_descriptor.h"
#include "common/safe_open.h"
#include "door/config_file.h"

namespace door {

namespace {

// DEPOSIT.CFG as only the running user or root can have written it: theirs,
// and writable by nobody else.
bool ConfigIsOurs() {
  struct stat st;
  if (!common::LookAtFile(kConfigFileName, st)) common::ThrowError(common::kFileNotFound, kConfigFileName);
  // Mode 0644 passes; 0664 fails on the group write bit, even when the running user owns the file.
  return (st.st_uid == geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool InDoorDirectory(std::string_view log_name) {
  common::DirectoryEntry entry = common::ResolveEntry(common::HostPath(log_name), log_name);
  struct stat there, here;
  if (fstat(entry.Directory(), &there) != 0 || stat(".", &here) != 0)
    common::ThrowSystemError(errno, log_name);
  // Device and inode together identify a directory, so a relative and an absolute spelling of it
  // compare equal.
  return there.st_dev == here.st_dev && there.st_ino == here.st_ino;
}

}  // namespace

void CheckLogPlace(std::string_view log_name) {
  if (ConfigIsOurs() || InDoorDirectory(log_name)) return;
  throw common::RuntimeError(
      common::kAccessDenied,
      "access denied (a log outside the door's directory, named by a DEPOSIT.CFG that another "
      "user may have written)",
      std::string(log_name));
}

}  // namespace door
