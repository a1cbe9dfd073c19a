/*
 * Checks how DOS-style names are turned into host paths on a case-sensitive file system, and how
 * file search, erase and rename behave through that mapping. Each test works in its own scratch
 * directory, which is also the current directory, so the relative names in it resolve against
 * files the test has just made. The drive tests steer the mapping through environment variables,
 * which are shared by the whole process and so are unset again at their end. Within a test the
 * order counts: later expectations rely on files made, renamed or erased by earlier lines.
 */
#include "common/dos_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/cp437.h"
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
  // From here two files differ only in case, which needs a case-sensitive file system. Each exact
  // spelling must now find its own file, where a moment ago both led to the small one.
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
  // A separator at the end is kept, so a directory prefix can still have a file name appended; the
  // doubled one in the next case shrinks to one.
  EXPECT_EQ(common::HostPath("RA\\MSGBASE\\"), "Ra/MsgBase/");
  EXPECT_EQ(common::HostPath("ra\\\\msgbase"), "Ra/MsgBase");
  // "." and ".." pass through as they are and are not collapsed; the components after them are
  // still folded.
  EXPECT_EQ(common::HostPath(".\\RA\\..\\RA\\MSGBASE"), "./Ra/../Ra/MsgBase");
  // Past a missing component nothing is looked up.
  EXPECT_EQ(common::HostPath("RA\\NEW\\MSGBASE"), "Ra/NEW/MSGBASE");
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
  // Without a separator after the colon the path still starts at the mapped directory; there is no
  // current directory per drive.
  EXPECT_EQ(common::HostPath("C:RA"), base + "/RA");
  unsetenv("TILLKEEP_DRIVE_C");
  // With no mapping the drive is dropped and the path taken from the root.
  unsetenv("TILLKEEP_DRIVE_Q");
  // TMP folds to the host's own /tmp, so this case counts on that directory being there.
  EXPECT_EQ(common::HostPath("Q:\\TMP\\"), "/tmp/");
  EXPECT_EQ(common::HostPath("Q:\\"), "/");
}

// The line after a message about a DOS name says where on the host it was
// looked for; the variable that maps a drive is shown with its value.
TEST(HostPathNoteTest, NamesTheHostPathAndTheDriveVariable) {
  ScratchDir dir;
  const std::string here = fs::current_path().string();
  // Two Ra trees, one under the mapped drive and one in the current directory, show by the prefix
  // of the note which of them a name was resolved in.
  fs::create_directories("dos/Ra");
  fs::create_directories("Ra/MsgBase");
  const std::string drive = here + "/dos";
  ASSERT_EQ(setenv("TILLKEEP_DRIVE_C", drive.c_str(), 1), 0);
  unsetenv("TILLKEEP_DRIVE_Q");
  // Set but empty maps to the root just as unset does, yet the note must word the two differently.
  ASSERT_EQ(setenv("TILLKEEP_DRIVE_E", "", 1), 0);
  const std::string kTried = "  Host path tried: ";
  struct Case {
    const char* why;
    std::string name;
    // When false, a bare name or an absolute host path gives an empty note; when true, the path
    // tried is given for these too.
    bool always;
    std::string note;
  } cases[] = {
      {"a drive letter, its variable set", "C:\\RA\\CONFIG.RA", false,
       kTried + drive + "/Ra/CONFIG.RA (C: is TILLKEEP_DRIVE_C=" + drive + ")"},
      {"a small drive letter and no separator", "c:ra", false,
       kTried + drive + "/Ra (C: is TILLKEEP_DRIVE_C=" + drive + ")"},
      {"a drive letter, its variable not set", "Q:\\NO-SUCH-DIR\\CONFIG.RA", false,
       kTried + "/NO-SUCH-DIR/CONFIG.RA (Q: is /, as TILLKEEP_DRIVE_Q is not set)"},
      {"a drive letter, its variable empty", "E:\\NO-SUCH-DIR\\CONFIG.RA", false,
       kTried + "/NO-SUCH-DIR/CONFIG.RA (E: is /, as TILLKEEP_DRIVE_E is empty)"},
      {"no drive, a relative DOS path", "RA\\MSGBASE\\USERS.BBS", false,
       kTried + here + "/Ra/MsgBase/USERS.BBS"},
      {"no drive, a relative host path", "ra/msgbase/USERS.BBS", false,
       kTried + here + "/Ra/MsgBase/USERS.BBS"},
      {"a path from the current directory", ".\\RA\\USERS.BBS", false, kTried + here + "/Ra/USERS.BBS"},
      {"no drive, a DOS path from the root", "\\NO-SUCH-DIR\\USERS.BBS", false,
       kTried + "/NO-SUCH-DIR/USERS.BBS"},
      {"a bare name lies in the current directory", "DEPOSIT.LOG", false, ""},
      {"a bare name, for a message that names no path", "USERS.BBS", true, kTried + here + "/USERS.BBS"},
      {"an absolute host path, shown by the message", here + "/Ra/CONFIG.RA", false, ""},
      {"an absolute host path, for a message that names no path", here + "/ra/USERS.BBS", true,
       kTried + here + "/Ra/USERS.BBS"},
  };
  for (const Case& c : cases) EXPECT_EQ(common::HostPathNote(c.name, c.always), c.note) << c.why;

  // The host's text reaches the terminal as glyphs, never as control bytes.
  ASSERT_EQ(setenv("TILLKEEP_DRIVE_C", "/srv/\x1b]0;owned\x07/jos\xc3\xa9", 1), 0);
  // The note is code page 437 text, so it is turned into UTF-8 before comparing: byte 0x1b shows
  // as an arrow, 0x07 as a bullet, and the two UTF-8 bytes of the accented letter come back as one
  // character. The value stands in the note twice, in the path and after the variable's name, and
  // both places must be converted.
  EXPECT_EQ(common::Cp437ToUtf8(common::HostPathNote("C:\\X")),
            kTried + "/srv/\u2190]0;owned\u2022/jos\u00e9/X (C: is TILLKEEP_DRIVE_C=/srv/\u2190]0;owned\u2022/jos\u00e9)");
  unsetenv("TILLKEEP_DRIVE_C");
  unsetenv("TILLKEEP_DRIVE_E");
}

TEST(FileExistsTest, FindFirstSemantics) {
  ScratchDir dir;
  WriteFileBytes("deposit.dat", "");
  WriteFileBytes("NOEXT", "");
  WriteFileBytes(".hidden", "");
  // A directory whose name fits "*.dat" proves that directories do not count as found, by exact
  // name or by wildcard.
  fs::create_directories("Sub/Folder.Dat");
  WriteFileBytes("Sub/Log.Txt", "");
  fs::create_symlink("deposit.dat", "link.dat");
  // A link counts by what it leads to: link.dat reaches a regular file and is found, this one
  // reaches nothing and is not. The pipe below exists but is no regular file, so it is not found
  // either.
  fs::create_symlink("nowhere", "dangling.dat");
  ASSERT_EQ(mkfifo("pipe.dat", 0600), 0);
  // With "zz" added the wanted name has 130 characters and still finds this file of 128, so what
  // follows the first 128 is dropped. One character fewer must not match, as a mere prefix is not
  // enough.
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
  // Here nothing is cut: the 130-character name fails and only the full 128 match, while case
  // folding, wildcards and the refusal of directories stay the same.
  EXPECT_TRUE(common::FileExistsWhole(long_name));
  EXPECT_TRUE(common::FileExistsWhole("SUB/*.TXT"));
  EXPECT_FALSE(common::FileExistsWhole("sub"));
}

TEST(FileLayerTest, EraseAndRename) {
  ScratchDir dir;
  WriteFileBytes("tempdel$.dat", "new");
  WriteFileBytes("other.dat", "old");
  // Both names are folded first, so the target is seen to exist as other.dat. The rename is
  // refused instead of replacing it, as a plain POSIX rename would.
  EXPECT_EQ(ErrorCodeOf([] { common::RenameFile("TEMPDEL$.DAT", "OTHER.DAT"); }),
            common::kAccessDenied);
  EXPECT_EQ(ReadFileBytes("other.dat"), "old");
  common::EraseFile("OTHER.DAT");
  EXPECT_FALSE(fs::exists("other.dat"));
  // The source is found by folding, but the target has no match and is created in the spelling
  // given.
  common::RenameFile("TEMPDEL$.DAT", "DEPOSIT.DAT");
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), "new");
  // The file was erased above, so only the name is missing; in the next case the directory is
  // missing too, which has its own code.
  EXPECT_EQ(ErrorCodeOf([] { common::EraseFile("OTHER.DAT"); }), common::kFileNotFound);
  EXPECT_EQ(ErrorCodeOf([] { common::EraseFile("NODIR\\OTHER.DAT"); }), common::kPathNotFound);
  EXPECT_EQ(ErrorCodeOf([] { common::RenameFile("GONE.DAT", "X.DAT"); }), common::kFileNotFound);
}

}  // namespace
