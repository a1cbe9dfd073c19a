#include "common/privileges.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/file_descriptor.h"

namespace common {

namespace {

// The directory as the sysop knows it, for the report.
std::string CurrentDirectoryName() {
  char path[PATH_MAX];
  if (getcwd(path, sizeof path) != nullptr) return path;
  return ".";
}

[[noreturn]] void RefuseToStay(const std::string& why) {
  throw RuntimeError(kAccessDenied, "access denied (" + why + ")", CurrentDirectoryName());
}

[[noreturn]] void RefuseToStay(int err) {
  RefuseToStay(std::string("cannot become the owner of the directory: ") + std::strerror(err));
}

// The owner's primary group, or the directory's group where the owner is
// one of its members.
gid_t GroupToTake(const std::string& owner, gid_t primary, gid_t directory_group) {
  if (primary == directory_group) return directory_group;
  int count = 32;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  while (getgrouplist(owner.c_str(), primary, groups.data(), &count) < 0)
    groups.resize(static_cast<std::size_t>(count));
  groups.resize(static_cast<std::size_t>(count));
  for (gid_t group : groups)
    if (group == directory_group) return directory_group;
  return primary;
}

}  // namespace

void RunAsDirectoryOwner() {
  if (geteuid() != 0) return;
  // One look, through a descriptor: the decision and the switch are about
  // the same directory.
  const FileDescriptor here(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st;
  if (!here.IsOpen() || fstat(here.Get(), &st) != 0) ThrowSystemError(errno, CurrentDirectoryName());
  if (st.st_uid == 0) {
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) return;
    RefuseToStay(
        "a directory of root's that others may write; run the tools as the door's user "
        "(runuser -u bbs -- tillkeep ..., or User= in a systemd unit), or give the directory "
        "to that user (chown bbs: DIR)");
  }
  errno = 0;
  const struct passwd* found = getpwuid(st.st_uid);
  if (found == nullptr)
    RefuseToStay(errno != 0 ? std::string("cannot become the owner of the directory: ") + std::strerror(errno)
                            : std::string("the directory's owner is no user of this system"));
  // Copied out: the group look-up may reuse getpwuid's storage.
  const std::string owner_name = found->pw_name;
  const gid_t group = GroupToTake(owner_name, found->pw_gid, st.st_gid);
  // The groups first: once the user is no longer root they cannot be changed.
  if (setgroups(0, nullptr) != 0) RefuseToStay(errno);
  if (setgid(group) != 0) RefuseToStay(errno);
  if (setuid(st.st_uid) != 0) RefuseToStay(errno);
  // setuid as root sets the real, effective and saved ids alike; check that
  // nothing of root is left that could be taken back.
  uid_t ruid, euid, suid;
  gid_t rgid, egid, sgid;
  if (getresuid(&ruid, &euid, &suid) != 0 || getresgid(&rgid, &egid, &sgid) != 0) RefuseToStay(errno);
  if (ruid != st.st_uid || euid != st.st_uid || suid != st.st_uid || rgid != group || egid != group ||
      sgid != group || getgroups(0, nullptr) != 0)
    RefuseToStay(EPERM);
  if (setuid(0) == 0) RefuseToStay(EPERM);
}

}  // namespace common
