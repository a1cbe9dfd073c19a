/*
 * Checks how DOS file names reach host files: HostPath resolves case, separators and drive
 * letters, FileExists searches with wildcards, and EraseFile and RenameFile report failures by
 * error code. Each test builds its own small tree in a scratch directory and uses names relative
 * to it. The drive test also sets environment variables of the process.
 */
#include "common/dos_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;
using testing_support::ErrorCodeOf;

TEST(HostPathTest, BareNamesIgnoreCaseAndAnExactMatchWins) {
  ScratchDir dir;
  WriteFileBytes("deposit.dat", "x");
  EXPECT_EQ(common::HostPath("DEPOSIT.DAT"), "deposit.dat");
  EXPECT_EQ(common::HostPath("Deposit.Dat"), "deposit.dat");
  // Both spellings now exist side by side, which needs a host file system that tells case apart.
  WriteFileBytes("DEPOSIT.DAT", "y");
  EXPECT_EQ(common::HostPath("DEPOSIT.DAT"), "DEPOSIT.DAT");
  EXPECT_EQ(common::HostPath("deposit.dat"), "deposit.dat");
  // With no exact match the choice among folded ones does not depend on the
  // order of the directory.
  EXPECT_EQ(common::HostPath("Deposit.dat"), "DEPOSIT.DAT");
  // A missing file keeps the spelling given, so it is created under it.
  EXPECT_EQ(common::HostPath("TheBank.Ext"), "TheBank.Ext");
}

TEST(HostPathTest, PathsTakeBothSeparatorsAndFoldEveryComponent) {
  ScratchDir dir;
  fs::create_directories("Ra/MsgBase");
  WriteFileBytes("Ra/MsgBase/users.bbs", "");
  EXPECT_EQ(common::HostPath("RA\\MSGBASE\\USERS.BBS"), "Ra/MsgBase/users.bbs");
  EXPECT_EQ(common::HostPath("ra/msgbase\\Users.Bbs"), "Ra/MsgBase/users.bbs");
  EXPECT_EQ(common::HostPath("RA\\MSGBASE\\"), "Ra/MsgBase/");
  EXPECT_EQ(common::HostPath("ra\\\\msgbase"), "Ra/MsgBase");
  EXPECT_EQ(common::HostPath(".\\RA\\..\\RA\\MSGBASE"), "./Ra/../Ra/MsgBase");
  // Past a missing component nothing is looked up.
  EXPECT_EQ(common::HostPath("RA\\NEW\\MSGBASE"), "Ra/NEW/MSGBASE");
  // The scratch path is given in its exact spelling, so the absolute result can be compared as it
  // stands, with only the last component folded.
  std::string absolute = (dir.path() / "Ra").string();
  EXPECT_EQ(common::HostPath(absolute + "\\MSGBASE"), absolute + "/MsgBase");
}

TEST(HostPathTest, DriveLettersMapThroughTheEnvironment) {
  ScratchDir dir;
  fs::create_directories("drive-c/RA/MsgBase");
  std::string base = (dir.path() / "drive-c").string();
  ASSERT_EQ(setenv("TILLKEEP_DRIVE_C", base.c_str(), 1), 0);
  EXPECT_EQ(common::HostPath("C:\\RA\\MSGBASE\\"), base + "/RA/MsgBase/");
  EXPECT_EQ(common::HostPath("c:\\ra\\msgbase"), base + "/RA/MsgBase");
  // A drive letter with no backslash after it is also taken from the mapped directory, as there is
  // no current directory per drive.
  EXPECT_EQ(common::HostPath("C:RA"), base + "/RA");
  unsetenv("TILLKEEP_DRIVE_C");
  // With no mapping the drive is dropped and the path taken from the root.
  unsetenv("TILLKEEP_DRIVE_Q");
  // The result is lower case because TMP is folded like any other component and matches the host's
  // own /tmp.
  EXPECT_EQ(common::HostPath("Q:\\TMP\\"), "/tmp/");
  EXPECT_EQ(common::HostPath("Q:\\"), "/");
}

// A match must be a regular file, reached directly or through a link. Directories, pipes and
// dangling links do not count, and a missing directory gives false, not an error. A leading dot
// must be spelled out: "*hidden" misses the file that ".HIDDEN" finds.
TEST(FileExistsTest, FindFirstSemantics) {
  ScratchDir dir;
  WriteFileBytes("deposit.dat", "");
  WriteFileBytes("NOEXT", "");
  WriteFileBytes(".hidden", "");
  fs::create_directories("Sub/Folder.Dat");
  WriteFileBytes("Sub/Log.Txt", "");
  fs::create_symlink("deposit.dat", "link.dat");
  fs::create_symlink("nowhere", "dangling.dat");
  ASSERT_EQ(mkfifo("pipe.dat", 0600), 0);
  // FileExists looks at no more than the first 128 characters of the wanted name, so this name
  // with "zz" added still matches, while its last 127 characters do not.
  std::string long_name(128, 'a');
  WriteFileBytes(long_name, "");

  struct Case {
    std::string wanted;
    bool exists;
  } cases[] = {
      {"DEPOSIT.DAT", true},      {"deposit.dat", true},     {"DEPOSIT.DA", false},
      {"*.DAT", true},            {"D?POSIT.*", true},       {"*.XYZ", false},
      {"NOEXT.*", true},          {"N*", true},              {"Sub\\Log.txt", true},
      {"SUB/*.TXT", true},        {"sub", false},            {"SUB\\FOLDER.DAT", false},
      {"sub\\*.dat", false},      {"LINK.DAT", true},        {"DANGLING.DAT", false},
      {"PIPE.DAT", false},        {"MISSING\\*.*", false},   {"", false},
      {"Sub\\", false},           {"*hidden", false},        {".HIDDEN", true},
      {long_name + "zz", true},   {long_name.substr(1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(common::FileExists(c.wanted), c.exists) << c.wanted;
  // The same search over the whole name, for host paths.
  EXPECT_FALSE(common::FileExistsWhole(long_name + "zz"));
  // FileExistsWhole differs from FileExists in the length it compares; it still takes wildcards
  // and ignores case, and a directory is still no match.
  EXPECT_TRUE(common::FileExistsWhole(long_name));
  EXPECT_TRUE(common::FileExistsWhole("SUB/*.TXT"));
  EXPECT_FALSE(common::FileExistsWhole("sub"));
}

TEST(FileLayerTest, EraseAndRename) {
  ScratchDir dir;
  WriteFileBytes("tempdel$.dat", "new");
  WriteFileBytes("other.dat", "old");
  // RenameFile refuses a target that exists, where a plain POSIX rename would replace it. The old
  // content must therefore survive, and the caller has to erase the target first.
  EXPECT_EQ(ErrorCodeOf([] { common::RenameFile("TEMPDEL$.DAT", "OTHER.DAT"); }),
            common::kAccessDenied);
  EXPECT_EQ(ReadFileBytes("other.dat"), "old");
  common::EraseFile("OTHER.DAT");
  EXPECT_FALSE(fs::exists("other.dat"));
  common::RenameFile("TEMPDEL$.DAT", "DEPOSIT.DAT");
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), "new");
  EXPECT_EQ(ErrorCodeOf([] { common::EraseFile("OTHER.DAT"); }), common::kFileNotFound);
  EXPECT_EQ(ErrorCodeOf([] { common::EraseFile("NODIR\\OTHER.DAT"); }), common::kPathNotFound);
  EXPECT_EQ(ErrorCodeOf([] { common::RenameFile("GONE.DAT", "X.DAT"); }), common::kFileNotFound);
}

}  // namespace
