/*
 * Refuses a log outside the current directory unless that directory and the configuration file are
 * both closed to changes by others; the log's place is tested first, then the directory, then the
 * file's owner and mode, and the first failed test words the error.
 */
#include "door/log_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/dos_path.h"
#include "common/error.h"
#include "common/file_descriptor.h"
#include "common/safe_open.h"

namespace door {

namespace {

bool InDoorDirectory(std::string_view log_name) {
  common::DirectoryEntry entry = common::ResolveEntry(common::HostPath(log_name), log_name);
  struct stat there, here;
  if (fstat(entry.Directory(), &there) != 0 || stat(".", &here) != 0)
    common::ThrowSystemError(errno, log_name);
  // Identities are compared, not path text, so another spelling of the same directory still counts
  // as inside.
  return common::IdentityOf(there) == common::IdentityOf(here);
}

}  // namespace

// For a log elsewhere, a config of mode 0664 is refused for its group write bit; 0644 passes if
// its owner does.
void CheckLogPlace(std::string_view log_name, const struct stat& config) {
  if (InDoorDirectory(log_name)) return;
  std::string why;
  if (!common::OnlyUsChangeHere())
    why = "a log outside the door's directory, named by DEPOSIT.CFG in a directory that others may change";
  else if (!common::TrustedLinkOwner(config.st_uid) || (config.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    why = "a log outside the door's directory, named by a DEPOSIT.CFG that another user may have written";
  else
    return;
  throw common::RuntimeError(common::kAccessDenied,
                             "access denied (" + why +
                                 "; make the door's directory and DEPOSIT.CFG writable by their owner only, or "
                                 "name a log in the door's directory)",
                             std::string(log_name));
}

}  // namespace door
