#include "common/privileges.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "common/error.h"

namespace common {

namespace {

// The directory as the sysop knows it, for the report.
std::string CurrentDirectoryName() {
  char path[PATH_MAX];
  if (getcwd(path, sizeof path) != nullptr) return path;
  return ".";
}

[[noreturn]] void RefuseToStay(int err) {
  throw RuntimeError(kAccessDenied,
                     std::string("access denied (cannot become the owner of the directory: ") +
                         std::strerror(err) + ")",
                     CurrentDirectoryName());
}

}  // namespace

void RunAsDirectoryOwner() {
  if (geteuid() != 0) return;
  struct stat st;
  if (stat(".", &st) != 0) ThrowSystemError(errno, CurrentDirectoryName());
  if (st.st_uid == 0) return;
  // The groups first: once the user is no longer root they cannot be changed.
  if (setgroups(0, nullptr) != 0) RefuseToStay(errno);
  if (setgid(st.st_gid) != 0) RefuseToStay(errno);
  if (setuid(st.st_uid) != 0) RefuseToStay(errno);
  // setuid as root sets the real, effective and saved ids alike; check that
  // nothing of root is left that could be taken back.
  uid_t ruid, euid, suid;
  gid_t rgid, egid, sgid;
  if (getresuid(&ruid, &euid, &suid) != 0 || getresgid(&rgid, &egid, &sgid) != 0)
    RefuseToStay(errno);
  if (ruid != st.st_uid || euid != st.st_uid || suid != st.st_uid || rgid != st.st_gid ||
      egid != st.st_gid || sgid != st.st_gid || getgroups(0, nullptr) != 0)
    RefuseToStay(EPERM);
  if (setuid(0) == 0) RefuseToStay(EPERM);
}

}  // namespace common
