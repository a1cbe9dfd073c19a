#include "common/error.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/byte_file.h"
#include "common/dos_path.h"
#include "common/file_descriptor.h"
#include "common/replacement_file.h"
#include "common/text_file.h"
#include "support/test_support.h"

namespace {

// A file name may come from a door's file that another user wrote, or from
// the command line: its report reaches the terminal as glyphs only.
TEST(RuntimeErrorTest, ReportsNoControlByteOfAName) {
  struct Case {
    std::string file, shown;
  } cases[] = {
      {"DEPOSIT.DAT", "DEPOSIT.DAT"},
      {"C:\\LOG\x1b]0;owned\x07.LOG", "C:\\LOG\u2190]0;owned\u2022.LOG"},
      {std::string("A\0B", 3), "A B"},
      {"\x7f\x9b[2J", "\u2302\u00a2[2J"},         // DEL and an 8-bit CSI, as code page 437
      {"R\xc2\x9bX", "R?X"},                       // a C1 control written as UTF-8
      {"/srv/b\xc3\xa9/DEPOSIT.$!\u25a0", "/srv/b\u00e9/DEPOSIT.$!\u25a0"},  // host UTF-8 stays
      {"D\x82POT.LOG", "D\u00e9POT.LOG"},          // a code page 437 name from DEPOSIT.CFG
  };
  for (const Case& c : cases) {
    common::RuntimeError error(common::kAccessDenied, "access denied", c.file);
    EXPECT_EQ(error.Report(), "Runtime error 5: access denied: " + c.shown) << c.shown;
    EXPECT_EQ(error.File(), c.file);
  }
}

// Writes `text` to a file, as the child of InReadOnlyDirectory may.
bool WriteFileAt(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return done;
}

// A mount namespace of the calling process's own: root's, or one of a user
// namespace where the user is root.
bool OwnMountNamespace() {
  if (unshare(CLONE_NEWNS) == 0) return true;
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  return WriteFileAt("/proc/self/setgroups", "deny") &&
         WriteFileAt("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         WriteFileAt("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// Runs `body` in a child in which the current directory is read-only (a
// bind mount in a mount namespace of the child's own, so nothing outside
// sees it); what it returns comes back. None where no mount namespace can
// be had (neither root nor user namespaces).
std::optional<std::string> InReadOnlyDirectory(const std::function<std::string()>& body) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    const std::string here = std::filesystem::current_path().string();
    struct statvfs vfs;
    if (!OwnMountNamespace() || statvfs(here.c_str(), &vfs) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(here.c_str(), here.c_str(), nullptr, MS_BIND, nullptr) != 0)
      _exit(77);
    // A remount in a user namespace keeps the flags the mount was given.
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
    if (vfs.f_flag & ST_NOSUID) flags |= MS_NOSUID;
    if (vfs.f_flag & ST_NODEV) flags |= MS_NODEV;
    if (vfs.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
    if (mount(nullptr, here.c_str(), nullptr, flags, nullptr) != 0 || chdir(here.c_str()) != 0) _exit(77);
    const std::string text = body();
    const bool done = write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    _exit(done ? 0 : 1);
  }
  close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return text;
}

// Under a service's sandbox a directory it was not given is read-only: every
// call that makes, opens for writing, renames or removes a door file or the
// log names the directory that must be let through, and the code stays 5.
TEST(RuntimeErrorTest, AReadOnlyFileSystemNamesTheDirectoryToLetThrough) {
  testing_support::ScratchDir dir;
  for (const char* name : {"DEPOSIT.DAT", "DEPOSIT.MSG", "DEPOSIT.$$!", "OLD.TMP"})
    testing_support::WriteFileBytes(name, std::string(16, 'r'));
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"a file made", [] { common::ByteFile::Create("NEW.DAT"); }},
      {"a file opened for writing", [] { common::ByteFile::Open("DEPOSIT.DAT"); }},
      {"a log made to append to", [] { common::TextWriter::Append("NEW.LOG"); }},
      {"a log opened to append to", [] { common::TextWriter::Append("OLD.TMP"); }},
      {"a file read-only checked for writing",
       [] {
         auto file = common::ByteFile::Open("DEPOSIT.DAT", common::Access::kReadOnly);
         common::CheckWritable(file.Descriptor().Get(), "DEPOSIT.DAT");
       }},
      {"a file renamed", [] { common::RenameFile("OLD.TMP", "NEW.TMP"); }},
      {"a file erased", [] { common::EraseFile("OLD.TMP"); }},
      {"a replacement's temporary file", [] { common::ReplacementStore::Create("DEPOSIT.$$$", "DEPOSIT.DAT", 16, -1); }},
      {"a replacement's stale temporary file",
       [] { common::ReplacementStore::Create("DEPOSIT.$$!", "DEPOSIT.MSG", 16, -1); }},
  };
  const std::optional<std::string> seen = InReadOnlyDirectory([&] {
    std::string lines;
    for (const auto& [what, call] : calls) {
      lines += std::string(what) + ": ";
      try {
        call();
        lines += "no error";
      } catch (const common::RuntimeError& error) {
        lines += std::to_string(error.Code()) + " " + error.Reason();
      }
      lines += "\n";
    }
    return lines;
  });
  if (!seen) GTEST_SKIP() << "no mount namespace to make a directory read-only in";
  std::string expected;
  const std::string here = std::filesystem::current_path().string();
  for (const auto& [what, call] : calls)
    expected += std::string(what) +
                ": 5 access denied (read-only file system; a systemd unit's ReadWritePaths must include " + here +
                ")\n";
  EXPECT_EQ(*seen, expected);
}

}  // namespace
