#include "common/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ErrorCodeOf;
using testing_support::PatternBytes;
using testing_support::RawRecord;
using testing_support::RawRecordOf;
using testing_support::ReadFileBytes;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;

TEST(ReplacementFileTest, CommitReplacesAndTheTargetIsNeverMissing) {
  ScratchDir dir;
  WriteFileBytes("deposit.dat", "old!");
  ASSERT_EQ(chmod("deposit.dat", 0640), 0);
  WriteFileBytes("TEMPDEL$.DAT", "stale");
  const int read_fd = open("deposit.dat", O_RDONLY);
  ASSERT_GE(read_fd, 0);
  {
    auto replacement = common::ReplacementFile<RawRecord<4>>::Create("tempdel$.dat", "DEPOSIT.DAT", read_fd);
    EXPECT_FALSE(fs::exists("TEMPDEL$.DAT"));  // the stale file is gone
    EXPECT_EQ(ReadFileBytes("deposit.dat"), "old!");
    replacement.Write(RawRecordOf<4>("new1"));
    replacement.Write(RawRecordOf<4>("new2"));
    EXPECT_EQ(ReadFileBytes("deposit.dat"), "old!");
    replacement.Commit();
  }
  close(read_fd);
  EXPECT_EQ(ReadFileBytes("deposit.dat"), "new1new2");
  EXPECT_FALSE(fs::exists("tempdel$.dat"));
  EXPECT_FALSE(fs::exists("DEPOSIT.DAT"));
  struct stat st;
  ASSERT_EQ(stat("deposit.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(ReplacementFileTest, WithoutCommitTheTargetStaysAndTheTemporaryGoes) {
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", "old!");
  {
    auto replacement = common::ReplacementFile<RawRecord<4>>::Create("tempdel$.dat", "DEPOSIT.DAT");
    replacement.Write(RawRecordOf<4>("new1"));
    EXPECT_TRUE(fs::exists("tempdel$.dat"));
  }
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), "old!");
  EXPECT_FALSE(fs::exists("tempdel$.dat"));
}

TEST(ReplacementFileTest, NoRecordsLeaveAnEmptyFile) {
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", PatternBytes(151, 1));
  auto replacement = common::ReplacementFile<RawRecord<151>>::Create("tempdel$.dat", "DEPOSIT.DAT");
  replacement.Commit();
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), "");
  EXPECT_EQ(ErrorCodeOf([&] { replacement.Write(RawRecordOf<151>("x")); }), common::kFileNotOpen);
}

TEST(ReplacementFileTest, NeverWritesThroughASymbolicLink) {
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", "old!");
  WriteFileBytes("victim", "keep");
  fs::create_symlink("victim", "tempdel$.dat");
  auto replacement = common::ReplacementFile<RawRecord<4>>::Create("tempdel$.dat", "DEPOSIT.DAT");
  replacement.Write(RawRecordOf<4>("new1"));
  replacement.Commit();
  EXPECT_EQ(ReadFileBytes("victim"), "keep");
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), "new1");
}

TEST(ReplacementFileTest, ALinkedTargetIsReplacedWhereItLies) {
  ScratchDir dir;
  fs::create_directory("door");
  WriteFileBytes("door/DEPOSIT.DAT", "old!");
  fs::create_symlink("door/DEPOSIT.DAT", "DEPOSIT.DAT");
  auto replacement = common::ReplacementFile<RawRecord<4>>::Create("tempdel$.dat", "DEPOSIT.DAT");
  replacement.Write(RawRecordOf<4>("new1"));
  replacement.Commit();
  EXPECT_TRUE(fs::is_symlink("DEPOSIT.DAT"));
  EXPECT_EQ(ReadFileBytes("door/DEPOSIT.DAT"), "new1");
  EXPECT_FALSE(fs::exists("door/tempdel$.dat"));
}

// Root replacing the door's file gives the new one the owner, group and
// permission bits of the file it read, so the door and its user keep their
// rights. What another user moves to the name after the read (a set-user-ID
// program of root's, say) lends the new file nothing, and no set-id or
// sticky bit is ever carried over. A file with no model is never writable
// by others.
TEST(ReplacementFileTest, TheNewFileTakesTheRightsOfTheFileReadAndNoSetIdBit) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", "old!");
  ASSERT_EQ(chown("DEPOSIT.DAT", 65534, 65534), 0);
  ASSERT_EQ(chmod("DEPOSIT.DAT", 06750), 0);
  const int read_fd = open("DEPOSIT.DAT", O_RDONLY);
  ASSERT_GE(read_fd, 0);
  WriteFileBytes("other", "elf!");
  ASSERT_EQ(chmod("other", 04755), 0);
  ASSERT_EQ(rename("other", "DEPOSIT.DAT"), 0);
  auto replacement = common::ReplacementFile<RawRecord<4>>::Create("tempdel$.dat", "DEPOSIT.DAT", read_fd);
  replacement.Write(RawRecordOf<4>("new1"));
  replacement.Commit();
  close(read_fd);
  struct stat st;
  ASSERT_EQ(stat("DEPOSIT.DAT", &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0750u);

  const mode_t umask_before = umask(0);
  auto fresh = common::ReplacementFile<RawRecord<4>>::Create("tempsec$.dat", "DEPOSIT.SEC");
  fresh.Commit();
  umask(umask_before);
  ASSERT_EQ(stat("DEPOSIT.SEC", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

TEST(ReplacementFileTest, AnotherUsersLinkOrAFifoIsNeverReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "links of another user can be made by root only";
  ScratchDir dir;
  WriteFileBytes("victim", "keep");
  fs::create_symlink("victim", "DEPOSIT.DAT");
  ASSERT_EQ(lchown("DEPOSIT.DAT", 65534, 65534), 0);
  EXPECT_EQ(ErrorCodeOf([] { common::ReplacementFile<RawRecord<4>>::Create("tempdel$.dat", "DEPOSIT.DAT"); }),
            common::kAccessDenied);
  ASSERT_EQ(mkfifo("DEPOSIT.MSG", 0644), 0);
  EXPECT_EQ(ErrorCodeOf([] { common::ReplacementFile<RawRecord<4>>::Create("tempdel$.dat", "DEPOSIT.MSG"); }),
            common::kAccessDenied);
  EXPECT_EQ(ReadFileBytes("victim"), "keep");
  EXPECT_TRUE(fs::is_symlink("DEPOSIT.DAT"));
  EXPECT_FALSE(fs::exists("tempdel$.dat"));
}

}  // namespace

// A guard may give the replacement up before the rename, or, once the two
// files have traded names, put the old one back; either way the target ends
// as it was and the temporary name is gone. The new file's descriptor is
// handed to the guard with every record on it.
TEST(ReplacementFileTest, AGuardKeepsOrGivesUpTheReplacement) {
  struct Case {
    bool before, after;
    const char* target;
  };
  for (const Case& c : {Case{false, true, "old!"}, Case{true, false, "old!"}, Case{true, true, "new1new2"}}) {
    ScratchDir dir;
    WriteFileBytes("DEPOSIT.DAT", "old!");
    struct stat old_file;
    ASSERT_EQ(stat("DEPOSIT.DAT", &old_file), 0);
    auto replacement = common::ReplacementFile<RawRecord<4>>::Create("tempdel$.dat", "DEPOSIT.DAT");
    replacement.Write(RawRecordOf<4>("new1"));
    replacement.Write(RawRecordOf<4>("new2"));
    off_t handed = -1;
    bool asked_after = false;
    common::ReplaceGuard guard;
    guard.before = [&](int fd) {
      struct stat st;
      if (fstat(fd, &st) == 0) handed = st.st_size;
      return c.before;
    };
    guard.after = [&] {
      asked_after = true;
      // The names are traded: the old file waits under the temporary name.
      EXPECT_EQ(ReadFileBytes("tempdel$.dat"), "old!");
      EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), "new1new2");
      return c.after;
    };
    EXPECT_EQ(replacement.Commit({}, guard), c.before && c.after);
    EXPECT_EQ(handed, 8);
    EXPECT_EQ(asked_after, c.before);
    EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), c.target);
    EXPECT_FALSE(fs::exists("tempdel$.dat"));
    struct stat now;
    ASSERT_EQ(stat("DEPOSIT.DAT", &now), 0);
    // Given up, the target is the old file itself, not a copy of it.
    if (!(c.before && c.after)) {
      EXPECT_EQ(now.st_ino, old_file.st_ino);
    }
  }
}
