/*
 * Tests which files common::SafeOpen agrees to open or create, and which report a refusal carries.
 * Links owned by root or by another user, fifos, directories and missing names are planted in a
 * scratch directory; then the report, the target's bytes and the absence of stray files are
 * checked. The last test forks a process that holds a lease on the file, to show that an open
 * waits for its release.
 */
#include "common/safe_open.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;

constexpr uid_t kOtherUser = 65534;  // nobody, on every Debian

// The report of the run-time error the action throws, or an empty string if it throws nothing.
// Comparing the whole text pins the number, the reason and the name together.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const common::RuntimeError& error) {
    return error.Report();
  }
  return "";
}

// Release hands over the bare descriptor, so the caller has to close it. The path also serves as
// the name shown in reports.
int Open(const std::string& path, int flags, common::Creation creation = common::Creation::kExisting) {
  return common::SafeOpen(path, flags, creation, 0666, path, true).Release();
}

// A link as the door's user would plant it (root makes it and gives it away).
void PlantLink(const std::string& target, const std::string& link, uid_t owner) {
  fs::create_symlink(target, link);
  // lchown changes the owner of the link itself, where chown would follow it to the target. A
  // group of -1 leaves the group as it is.
  ASSERT_EQ(lchown(link.c_str(), owner, static_cast<gid_t>(-1)), 0);
}

class SafeOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "links of another user can be made by root only";
    WriteFileBytes(victim_, "secret");
  }
  // Removing a file that is not there is no error for fs::remove, so this also holds when no
  // victim was written.
  void TearDown() override { fs::remove(victim_); }
  // Has to stay ahead of victim_, whose initial value is built from this directory's path; members
  // are initialised in the order they are declared.
  ScratchDir dir_;
  // Outside the directory, as a file of the system would be.
  std::string victim_ = dir_.path().string() + ".victim";
};

TEST_F(SafeOpenTest, ALinkOfAnotherUserIsNeverFollowed) {
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* path;
    common::Creation creation;
  } cases[] = {
      {"to a file", [&] { PlantLink(victim_, "THEBANK.BAD", kOtherUser); }, "THEBANK.BAD",
       common::Creation::kExistingOrNew},
      {"dangling", [&] { PlantLink(victim_ + ".new", "THEBANK.BAD", kOtherUser); }, "THEBANK.BAD",
       common::Creation::kExistingOrNew},
      {"on the way", [&] {
         fs::create_directory(victim_ + ".d");
         PlantLink(victim_ + ".d", "SUB", kOtherUser);
       }, "SUB/X.LOG", common::Creation::kExistingOrNew},
      {"behind a trusted one", [&] {
         // Root's link leads to one of another user. Checking only the first link would let this
         // through, so the owner must be checked at each step of the chain.
         PlantLink(victim_, "INNER", kOtherUser);
         PlantLink("INNER", "DEPOSIT.DAT", 0);
       }, "DEPOSIT.DAT", common::Creation::kExisting},
  };
  for (const Case& c : cases) {
    c.plant();
    for (int flags : {O_RDONLY, O_RDWR, O_WRONLY | O_APPEND}) {
      // The report names the path that was asked for, even when the refused link is a directory on
      // the way or lies behind another link.
      EXPECT_EQ(ErrorOf([&] { close(Open(c.path, flags, c.creation)); }),
                std::string("Runtime error 5: access denied (a symbolic link of another user): ") + c.path)
          << c.what;
    }
    // A refusal that came after the open could already have changed or made something, so the
    // target and the names that would have been created are looked at too.
    EXPECT_EQ(ReadFileBytes(victim_), "secret") << c.what;
    EXPECT_FALSE(fs::exists(victim_ + ".new")) << c.what;
    EXPECT_FALSE(fs::exists(victim_ + ".d/X.LOG")) << c.what;
    // The cases reuse names, so the directory is emptied between them. Removing a link deletes the
    // link and leaves its target.
    for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
  }
  // This directory lies beside the scratch directory, not in it, so it is removed by hand.
  fs::remove(victim_ + ".d");
}

TEST_F(SafeOpenTest, ALinkOfRootOrOfTheRunningUserIsFollowed) {
  // The sysop keeps a data file elsewhere on purpose.
  PlantLink(victim_, "DEPOSIT.DAT", 0);
  // The test runs as root, so the link's owner is both root and the running user. The one byte
  // written at offset 0 must arrive in the target.
  int fd = Open("DEPOSIT.DAT", O_RDWR);
  EXPECT_EQ(pwrite(fd, "S", 1, 0), 1);
  close(fd);
  EXPECT_EQ(ReadFileBytes(victim_), "Secret");
  // A trusted dangling link makes its target.
  PlantLink(victim_ + ".log", "DEPOSIT.LOG", 0);
  close(Open("DEPOSIT.LOG", O_WRONLY | O_APPEND, common::Creation::kExistingOrNew));
  EXPECT_TRUE(fs::is_regular_file(victim_ + ".log"));
  fs::remove(victim_ + ".log");
}

TEST_F(SafeOpenTest, NothingButARegularFileIsOpenedAndNothingHangs) {
  // A plain blocking open of a fifo waits for a partner at the other end, and there is none here:
  // a wrong open would hang the test, not fail it.
  ASSERT_EQ(mkfifo("THEBANK.EXT", 0666), 0);
  fs::create_directory("DEPOSIT.CFG");
  for (int flags : {O_RDONLY, O_RDWR, O_WRONLY | O_APPEND}) {
    EXPECT_EQ(ErrorOf([&] { close(Open("THEBANK.EXT", flags)); }),
              "Runtime error 5: access denied (not a regular file): THEBANK.EXT");
    EXPECT_EQ(ErrorOf([&] { close(Open("THEBANK.EXT", flags, common::Creation::kExistingOrNew)); }),
              "Runtime error 5: access denied (not a regular file): THEBANK.EXT");
    // Opening a directory for reading succeeds with a plain open, so this refusal has to hold for
    // O_RDONLY as well as for the flags that write.
    EXPECT_EQ(ErrorOf([&] { close(Open("DEPOSIT.CFG", flags)); }),
              "Runtime error 5: access denied (Is a directory): DEPOSIT.CFG");
  }
  EXPECT_EQ(ErrorOf([] { close(Open("/dev/null", O_RDWR)); }),
            "Runtime error 5: access denied (not a regular file): /dev/null");
  // The descriptor of a regular file blocks again, as any other.
  WriteFileBytes("DEPOSIT.DAT", "");
  int fd = Open("DEPOSIT.DAT", O_RDWR);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  close(fd);
}

TEST_F(SafeOpenTest, ANewFileIsMadeExclusivelyAndNeverWritableByOthers) {
  // With no umask the limit can only come from SafeOpen: 0666 is asked for and 0664 results. Under
  // the umask 027 set further down, 0640 is left. The umask belongs to the whole process, so it is
  // restored afterwards.
  const mode_t umask_before = umask(0);
  close(Open("THEBANK.BAD", O_WRONLY | O_APPEND, common::Creation::kExistingOrNew));
  struct stat st;
  ASSERT_EQ(stat("THEBANK.BAD", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  umask(027);
  common::SafeOpen("DEPOSIT.SEC", O_RDWR, common::Creation::kNew, 0666, "DEPOSIT.SEC", true);
  ASSERT_EQ(stat("DEPOSIT.SEC", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  umask(umask_before);
  EXPECT_EQ(ErrorOf([] { close(Open("DEPOSIT.SEC", O_RDWR, common::Creation::kNew)); }),
            "Runtime error 5: access denied (the file exists already): DEPOSIT.SEC");
  // A dangling link of anyone is an entry that exists: a new file is never
  // made through it.
  PlantLink(victim_ + ".new", "DEPOSIT.CFG", 0);
  EXPECT_EQ(ErrorOf([] { close(Open("DEPOSIT.CFG", O_RDWR, common::Creation::kNew)); }),
            "Runtime error 5: access denied (the file exists already): DEPOSIT.CFG");
  EXPECT_FALSE(fs::exists(victim_ + ".new"));
}

TEST_F(SafeOpenTest, MissingFilesAndDirectoriesKeepTheirDosNumbers) {
  // Error 2 means the directory is there and the name is not. Error 3 means the way to it fails,
  // either because a directory is missing or because a plain file stands in its place.
  EXPECT_EQ(ErrorOf([] { close(Open("DEPOSIT.DAT", O_RDWR)); }),
            "Runtime error 2: file not found: DEPOSIT.DAT");
  EXPECT_EQ(ErrorOf([] { close(Open("NODIR/DEPOSIT.DAT", O_RDWR)); }),
            "Runtime error 3: path not found: NODIR/DEPOSIT.DAT");
  WriteFileBytes("FILE", "");
  EXPECT_EQ(ErrorOf([] { close(Open("FILE/DEPOSIT.DAT", O_RDWR)); }),
            "Runtime error 3: path not found: FILE/DEPOSIT.DAT");
  fs::create_directory("sub");
  WriteFileBytes("X.DAT", "x");
  // A path that goes down into a directory and back up must still arrive at the file.
  int fd = Open("sub/../X.DAT", O_RDONLY);
  EXPECT_GE(fd, 0);
  close(fd);
}

TEST_F(SafeOpenTest, AnEntryIsFoundWhereATrustedLinkLeads) {
  fs::create_directory("real");
  PlantLink("real/DEPOSIT.SEC", "DEPOSIT.SEC", 0);
  // The link's target has not been made: ResolveEntry needs only the directory it would lie in. It
  // gives that directory as a descriptor and the last name separately.
  common::DirectoryEntry entry = common::ResolveEntry("DEPOSIT.SEC", "DEPOSIT.SEC");
  EXPECT_EQ(entry.Entry(), "DEPOSIT.SEC");
  struct stat here, there;
  ASSERT_EQ(fstat(entry.Directory(), &here), 0);
  ASSERT_EQ(stat("real", &there), 0);
  // The same inode shows that the descriptor is for "real", where the link leads, and not for the
  // directory holding the link.
  EXPECT_EQ(here.st_ino, there.st_ino);
  PlantLink(victim_, "DEPOSIT.DAT", kOtherUser);
  EXPECT_EQ(ErrorOf([] { common::ResolveEntry("DEPOSIT.DAT", "DEPOSIT.DAT"); }),
            "Runtime error 5: access denied (a symbolic link of another user): DEPOSIT.DAT");
}

// A program that holds a write lease on a file while it changes it (the
// tools do, beside the door) makes a non-blocking open fail at once; the open
// tells the holder, as a blocking one would, and tries again until it lets go.
int g_leased_fd = -1;
// Runs as a signal handler, which gets only the signal number, so the descriptor comes from the
// global.
void LetGo(int) { fcntl(g_leased_fd, F_SETLEASE, F_UNLCK); }

TEST(SafeOpenLeaseTest, AnOpenWaitsUntilTheLeaseHolderLetsGo) {
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", "x");
  // The first pipe carries the child's word on whether it has the lease; the second tells it that
  // the parent's open has come through.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t holder = fork();
  if (holder == 0) {
    // Installed before the lease is taken: SIGUSR1 without a handler would end the holder, and its
    // death would free the file too.
    signal(SIGUSR1, LetGo);
    g_leased_fd = open("DEPOSIT.DAT", O_RDONLY);
    // F_SETSIG has the kernel announce a conflicting open with SIGUSR1 in place of the default
    // SIGIO.
    char ok = (fcntl(g_leased_fd, F_SETSIG, SIGUSR1) == 0 && fcntl(g_leased_fd, F_SETLEASE, F_WRLCK) == 0) ? 'y' : 'n';
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    // Alive, with the file open, until the open has come through: only the
    // release can have let it in.
    char byte;
    while (read(done[0], &byte, 1) < 0 && errno == EINTR) {
    }
    // Status 0 says that the lease was given up while the holder was still running; 2 says that it
    // was still held.
    _exit(fcntl(g_leased_fd, F_GETLEASE) == F_UNLCK ? 0 : 2);
  }
  char ok = 'n';
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  if (ok != 'y') {
    // The child is waiting on the second pipe and would not end by itself, so it is killed before
    // it is waited for.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    GTEST_SKIP() << "no write lease on this file system";
  }
  // Must return before the byte below is sent; the holder stays alive until then, so its exit
  // cannot be what let the open through.
  EXPECT_TRUE(common::SafeOpen("DEPOSIT.DAT", O_RDWR, common::Creation::kExisting, 0, "DEPOSIT.DAT", true).IsOpen());
  const char byte = 1;
  EXPECT_EQ(write(done[1], &byte, 1), 1);
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

}  // namespace
