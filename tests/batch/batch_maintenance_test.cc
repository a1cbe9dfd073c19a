#include "batch/batch_maintenance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/error.h"
#include "common/output.h"
#include "door/config_file.h"
#include "support/accounts_support.h"
#include "support/test_support.h"

namespace batch {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;

std::string Int32(std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// A record of `size` bytes of `fill` with a counted string at `offset`: the
// filler behind the text shows that nothing reads or changes it.
std::string RecordWithText(std::size_t size, char fill, std::size_t offset, std::string_view text) {
  std::string record(size, fill);
  record[offset] = static_cast<char>(text.size());
  record.replace(offset + 1, text.size(), text);
  return record;
}

// An account as the bytes of DEPOSIT.DAT; `seed` tells apart the bytes that
// nothing reads or changes.
std::string Account(std::string_view name, std::int32_t time, std::int32_t kbytes, unsigned seed = 0) {
  return accounts_testing::Bytes(accounts_testing::DoorAccount(name, time, kbytes, seed));
}

std::string User(std::string_view name, char fill = 'u') { return RecordWithText(1016, fill, 0, name); }

// CONFIG.RA as RemoteAccess leaves it, as far as the run reads it.
std::string BoardConfig(std::string_view message_base_path, std::size_t size = 6331) {
  std::string record(size, '\0');
  for (std::size_t i = 0; i < size; ++i) record[i] = static_cast<char>(i * 31 + 7);
  record[995] = static_cast<char>(message_base_path.size());
  record.replace(996, message_base_path.size(), message_base_path);
  return record;
}

std::string DoorConfig(std::string_view log_name, std::int32_t history_days = 31) {
  door::ConfigRecord config = door::DefaultConfig();
  config.Reserved.Set("reserved");
  config.LogFileName.Set(log_name);
  config.HistoryDays.Set(history_days);
  return std::string(reinterpret_cast<const char*>(&config), sizeof config);
}

std::string Message(char fill, std::uint8_t flag) { return std::string(143, fill) + static_cast<char>(flag); }
std::string History(std::string_view date, char fill) { return RecordWithText(121, fill, 36, date); }

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(out.substr(start, end - start));
  if (start < out.size()) lines.push_back(out.substr(start) + "<no line end>");
  return lines;
}

const std::vector<std::string> kRunStart = {"Please wait... cleaning and rewriting data files..."};
const std::vector<std::string> kAccountsDone = {"DEPOSIT.DAT has been cleaned and rewritten...", "",
                                                "Cleaning and rewriting message file..."};

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct Outcome {
  int exit_code = -1;
  std::vector<std::string> lines;  // the run's own lines, the closing banner taken off
  bool banner = false;
  std::string err;
};

// The door's directory is the scratch directory; the board's files lie below
// it in ra/ and ra/msgbase/, reached as drive C: through TILLKEEP_DRIVE_C
// by the DOS path C:\RA\MSGBASE\ whatever the case.
class BatchMaintenanceTest : public ::testing::Test {
 protected:
  BatchMaintenanceTest() {
    fs::create_directories("ra/msgbase");
    drive_ = "TILLKEEP_DRIVE_C=" + dir_.path().string();
  }

  void WriteBoard(const std::vector<std::string>& users) {
    WriteFileBytes("ra/CONFIG.RA", BoardConfig("C:\\RA\\MSGBASE\\"));
    std::string bytes;
    for (const auto& user : users) bytes += User(user);
    WriteFileBytes("ra/msgbase/USERS.BBS", bytes);
  }

  // Runs "tillkeep DIR /MAINT" with today set, and the maintenance run
  // in-process where the program is not built.
  Outcome Run(const std::string& directory, const std::string& today = "1994-03-15") {
    Outcome outcome;
    std::vector<std::string> env = {drive_, "TILLKEEP_TODAY=" + today};
#ifdef TILLKEEP_PATH
    std::vector<std::string> args = run_as_;
    args.insert(args.end(), {TILLKEEP_PATH, directory, "/MAINT"});
    std::string program = args.front();
    args.erase(args.begin());
    auto result = testing_support::RunProgram(program, args, env);
    outcome.exit_code = result.exit_code;
    outcome.err = result.err;
    outcome.lines = Lines(result.out);
    const std::size_t kBannerLines = 5;
    auto& lines = outcome.lines;
    if (lines.size() >= kBannerLines &&
        lines[lines.size() - 4] == "TILLKEEP - Timevault Sysop's Maintenance Utility" &&
        lines[lines.size() - 2] == "For use with Online Timevault 5.3." && lines.back().empty() &&
        lines[lines.size() - 5].empty()) {
      lines.resize(lines.size() - kBannerLines);
      outcome.banner = true;
    }
#else
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    ::testing::internal::CaptureStdout();
    try {
      outcome.banner = BatchMaintenance(directory).end == RunEnd::kComplete;
      outcome.exit_code = 0;
    } catch (const common::RuntimeError& error) {
      outcome.exit_code = error.Code();
      outcome.err = error.Report() + "\n";
    }
    common::FlushOutput();
    outcome.lines = Lines(::testing::internal::GetCapturedStdout());
    for (const auto& e : env) unsetenv(e.substr(0, e.find('=')).c_str());
#endif
    return outcome;
  }

  // Every file of the scratch directory and below, by relative path.
  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path()))
      if (entry.is_regular_file())
        files[fs::relative(entry.path(), dir_.path()).string()] = ReadFileBytes(entry.path());
    return files;
  }

  ScratchDir dir_;
  std::string drive_;
  // A command that runs the program as another user, where that matters.
  std::vector<std::string> run_as_;
};

TEST_F(BatchMaintenanceTest, CompleteRunCleansAllThreeFilesAndLogsEachDrop) {
  WriteBoard({"  JOHN SMITH", "Mary Jones", "Empty Hands", "Debtor Dan ", "bob", "Jos\x82 Pe\xA4" "a"});
  WriteFileBytes("DEPOSIT.CFG", DoorConfig("C:\\RA\\DEPOSIT.LOG"));
  std::string john = Account("john smith", 0, 7, 'j');
  std::string debtor = Account("DEBTOR DAN", -5, 0, 'd');
  std::string jose = Account("JOS\x82 PE\xA4" "A", 1, 1, 'p');
  WriteFileBytes("DEPOSIT.DAT", john + Account("Mary  Jones", 10, 10) + Account("Gone \x01\x1A Away", 3, 0) +
                                    Account("Empty Hands", 0, 0) + debtor + Account(" bob ", 0, 0) + jose +
                                    std::string(20, 'T'));
  std::string keep_message = Message('k', 0);
  WriteFileBytes("DEPOSIT.MSG", keep_message + Message('x', 1) + Message('y', 255));
  std::string recent = History("02-12-94", 'r');
  WriteFileBytes("BANKBOOK.DAT", History("02-11-94", 'o') + recent + History("", 'e'));
  auto before = Files();

  Outcome run = Run(dir_.path().string() + "/RA");

  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.banner);
  EXPECT_EQ(run.lines, Concat({kRunStart,
                               {"> MAINT: User Deleted: Mary  Jones",
                                // Console lines are UTF-8, control bytes as their glyphs.
                                "> MAINT: User Deleted: Gone \u263A\u2192 Away",
                                "> MAINT: User Deleted: Empty Hands",
                                "> MAINT: User Deleted:  bob "},
                               kAccountsDone,
                               {"Deleting transaction records older than 31 days...", "Done!"}}));
  auto after = Files();
  EXPECT_EQ(after["DEPOSIT.DAT"], john + debtor + jose);
  EXPECT_EQ(after["DEPOSIT.MSG"], keep_message);
  EXPECT_EQ(after["BANKBOOK.DAT"], recent);
  // The log keeps the names' own bytes; the end-of-file mark inside a name
  // does not cut the log when the next line is added.
  EXPECT_EQ(after["ra/DEPOSIT.LOG"],
            "> MAINT: User Deleted: Mary  Jones\r\n"
            "> MAINT: User Deleted: Gone \x01\x1A Away\r\n"
            "> MAINT: User Deleted: Empty Hands\r\n"
            "> MAINT: User Deleted:  bob \r\n");
  // The board's files and the configuration are only read, and no temporary
  // file is left.
  after.erase("DEPOSIT.DAT");
  after.erase("DEPOSIT.MSG");
  after.erase("BANKBOOK.DAT");
  after.erase("ra/DEPOSIT.LOG");
  before.erase("DEPOSIT.DAT");
  before.erase("DEPOSIT.MSG");
  before.erase("BANKBOOK.DAT");
  // The writer lock's file stays for the next writer.
  after.erase("DEPOSIT.LCK");
  EXPECT_EQ(after, before);
}

TEST_F(BatchMaintenanceTest, EachEarlyStopSaysWhyAndChangesNothing) {
  struct Case {
    const char* why;
    std::function<void()> arrange;
    std::vector<std::string> lines;
    bool log_created;
  } cases[] = {
      {"no DEPOSIT.CFG", [] { fs::remove("DEPOSIT.CFG"); },
       {"ERROR.  DEPOSIT.CFG not found in current directory!"}, false},
      {"no CONFIG.RA", [] { fs::remove("ra/CONFIG.RA"); },
       {"ERROR.  Could not find C:\\RA\\CONFIG.RA."}, false},
      {"no USERS.BBS", [] { fs::remove("ra/msgbase/USERS.BBS"); },
       {"Error.. could not locate USERS.BBS in msg base path."}, true},
      {"a blank message base path", [] { WriteFileBytes("ra/CONFIG.RA", BoardConfig("   ")); },
       {"Error.. could not locate USERS.BBS in msg base path."}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove("ra/DEPOSIT.LOG");
    WriteBoard({"Ann"});
    WriteFileBytes("DEPOSIT.CFG", DoorConfig("C:\\RA\\DEPOSIT.LOG"));
    WriteFileBytes("DEPOSIT.DAT", Account("Nobody", 1, 1) + Account("Ann", 0, 0));
    WriteFileBytes("DEPOSIT.MSG", Message('x', 1));
    WriteFileBytes("BANKBOOK.DAT", History("", 'e'));
    c.arrange();
    auto before = Files();

    Outcome run = Run("C:\\RA");

    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_FALSE(run.banner);
    EXPECT_EQ(run.lines, c.lines);
    auto after = Files();
    // The log file is made before the user file is looked for.
    if (c.log_created) {
      EXPECT_EQ(after["ra/DEPOSIT.LOG"], "");
      after.erase("ra/DEPOSIT.LOG");
    }
    EXPECT_EQ(after, before);
  }
}

TEST_F(BatchMaintenanceTest, MissingMessageFileStopsAfterTheAccountPass) {
  WriteBoard({"Ann"});
  WriteFileBytes("DEPOSIT.CFG", DoorConfig(""));
  std::string ann = Account("Ann", 1, 0);
  WriteFileBytes("DEPOSIT.DAT", ann + Account("Bert", 1, 0));
  std::string history = History("", 'e');
  WriteFileBytes("BANKBOOK.DAT", history);

  Outcome run = Run("C:\\RA\\");

  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(run.banner);
  EXPECT_EQ(run.lines, Concat({kRunStart, {"> MAINT: User Deleted: Bert"}, kAccountsDone,
                               {"DEPOSIT.MSG not found.  Message file not cleared."}}));
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), ann);
  EXPECT_EQ(ReadFileBytes("BANKBOOK.DAT"), history);
}

TEST_F(BatchMaintenanceTest, MissingHistoryFileIsReportedAndTheRunCompletes) {
  WriteBoard({});
  WriteFileBytes("DEPOSIT.CFG", DoorConfig("", -40000));
  WriteFileBytes("DEPOSIT.DAT", "");
  WriteFileBytes("DEPOSIT.MSG", "");

  Outcome run = Run("C:\\RA");

  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.banner);
  EXPECT_EQ(run.lines, Concat({kRunStart, kAccountsDone,
                               {"Deleting transaction records older than -40000 days...",
                                "BANKBOOK.DAT not found.  No transaction records deleted.", "Done!"}}));
  EXPECT_FALSE(fs::exists("BANKBOOK.DAT"));
}

// A user file without users (a packer stopped half way, a fresh board) would
// drop every account, and another version's CONFIG.RA would be read at the
// wrong offsets: both stop the run before anything changes, the log included.
TEST_F(BatchMaintenanceTest, GuardsStopBeforeAnyChange) {
  const char* kNoUsers = "USERS.BBS holds no users.  Nothing deleted.";
  const char* kNotRa2 = "CONFIG.RA is not a RemoteAccess 2.x configuration.";
  struct Case {
    const char* why;
    std::function<void()> arrange;
    const char* line;
  } cases[] = {
      {"an empty USERS.BBS", [] { WriteFileBytes("ra/msgbase/USERS.BBS", ""); }, kNoUsers},
      {"a USERS.BBS shorter than a record",
       [] { WriteFileBytes("ra/msgbase/USERS.BBS", User("Ann").substr(0, 1015)); }, kNoUsers},
      {"a USERS.BBS of blank names",
       [] { WriteFileBytes("ra/msgbase/USERS.BBS", User("") + User("   ")); }, kNoUsers},
      {"a RemoteAccess 1.x CONFIG.RA",
       [] { WriteFileBytes("ra/CONFIG.RA", BoardConfig("C:\\RA\\MSGBASE\\", 3191)); }, kNotRa2},
      {"a CONFIG.RA a byte short",
       [] { WriteFileBytes("ra/CONFIG.RA", BoardConfig("C:\\RA\\MSGBASE\\", 6330)); }, kNotRa2},
      {"an empty CONFIG.RA", [] { WriteFileBytes("ra/CONFIG.RA", ""); }, kNotRa2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove("ra/DEPOSIT.LOG");
    WriteBoard({"Ann"});
    WriteFileBytes("DEPOSIT.CFG", DoorConfig("C:\\RA\\DEPOSIT.LOG"));
    WriteFileBytes("DEPOSIT.DAT", Account("Ann", 1, 1) + Account("Bert", 2, 2));
    WriteFileBytes("DEPOSIT.MSG", Message('x', 1));
    c.arrange();
    auto before = Files();

    Outcome run = Run("C:\\RA");

    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_FALSE(run.banner);
    EXPECT_EQ(run.lines, std::vector<std::string>{c.line});
    EXPECT_EQ(Files(), before);
  }
}

TEST_F(BatchMaintenanceTest, BlankLogNameWritesNoLog) {
  WriteBoard({"Zed"});
  WriteFileBytes("DEPOSIT.CFG", DoorConfig("   "));
  WriteFileBytes("DEPOSIT.DAT", Account("Ann", 1, 1));
  WriteFileBytes("DEPOSIT.MSG", "");
  auto before = Files();

  Outcome run = Run("C:\\RA");

  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "> MAINT: User Deleted: Ann"), 1);
  auto after = Files();
  before.erase("DEPOSIT.DAT");
  after.erase("DEPOSIT.DAT");
  after.erase("DEPOSIT.LCK");
  EXPECT_EQ(after, before);
}

TEST_F(BatchMaintenanceTest, LogIsAppendedBehindTheTextNotBehindAnEndOfFileMark) {
  struct Case {
    const char* why;
    std::string log, kept;
  } cases[] = {
      {"no mark", "old line\r\n", "old line\r\n"},
      {"marks at the end", "old line\r\n\x1A\x1A", "old line\r\n"},
      {"no line end before the mark", "old line\x1A junk", "old line"},
      {"a mark 128 bytes from the end", "x\x1A" + std::string(127, 'y'), "x"},
      {"a mark farther back", "x\x1A" + std::string(128, 'y'), "x\x1A" + std::string(128, 'y')},
      {"the first of two marks in reach", std::string(200, 'z') + "\x1A" "a\x1A",
       std::string(200, 'z')},
      {"an empty log", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WriteBoard({"Zed"});
    WriteFileBytes("DEPOSIT.CFG", DoorConfig("DEPOSIT.LOG"));
    WriteFileBytes("DEPOSIT.DAT", Account("Ann", 1, 1) + Account("Bo", 1, 1));
    WriteFileBytes("DEPOSIT.MSG", "");
    WriteFileBytes("DEPOSIT.LOG", c.log);

    Outcome run = Run("C:\\RA");

    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ReadFileBytes("DEPOSIT.LOG"),
              c.kept + "> MAINT: User Deleted: Ann\r\n> MAINT: User Deleted: Bo\r\n");
  }
}

TEST_F(BatchMaintenanceTest, DirectoryIsFoundInEachForm) {
  fs::create_directories("board/RA");
  std::string long_dir = dir_.path().string() + "/" + std::string(70, 'd');
  fs::create_directories(long_dir);
  // Host paths have no limit of DOS's 128 characters either.
  std::string longer_dir = long_dir + "/" + std::string(100, 'e');
  fs::create_directories(longer_dir);
  struct Case {
    std::string given, board_dir;
  } cases[] = {
      {"C:\\RA", "ra"},
      {"C:\\RA\\", "ra"},
      {"  C:\\RA  ", "ra"},
      {"C:/RA/", "ra"},
      {dir_.path().string() + "/board/RA", "board/RA"},
      {dir_.path().string() + "/board/RA/", "board/RA"},
      // Longer than DOS's 60 characters.
      {long_dir, long_dir},
      {longer_dir, longer_dir},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    WriteBoard({"Ann"});
    fs::rename("ra/CONFIG.RA", c.board_dir + "/CONFIG.RA");
    WriteFileBytes("DEPOSIT.CFG", DoorConfig(""));
    WriteFileBytes("DEPOSIT.DAT", Account("Ann", 1, 1));
    WriteFileBytes("DEPOSIT.MSG", "");

    Outcome run = Run(c.given);

    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(run.banner);
    fs::remove(c.board_dir + "/CONFIG.RA");
  }
}

TEST_F(BatchMaintenanceTest, AMessageBasePathLongerThanDosAllowsFindsTheUserFile) {
  std::string long_base = dir_.path().string() + "/" + std::string(60, 'm') + "/" + std::string(70, 'n');
  fs::create_directories(long_base);
  WriteBoard({"Ann"});
  fs::rename("ra/msgbase/USERS.BBS", long_base + "/USERS.BBS");
  WriteFileBytes("ra/CONFIG.RA", BoardConfig(long_base));
  WriteFileBytes("DEPOSIT.CFG", DoorConfig(""));
  std::string ann = Account("Ann", 1, 1);
  WriteFileBytes("DEPOSIT.DAT", ann + Account("Bert", 1, 1));
  WriteFileBytes("DEPOSIT.MSG", "");

  Outcome run = Run("C:\\RA");

  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.lines, Concat({kRunStart, {"> MAINT: User Deleted: Bert"}, kAccountsDone,
                               {"Deleting transaction records older than 31 days...",
                                "BANKBOOK.DAT not found.  No transaction records deleted.", "Done!"}}));
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), ann);
}

TEST_F(BatchMaintenanceTest, MissingConfigRaIsNamedAsTheRunLookedForIt) {
  WriteFileBytes("DEPOSIT.CFG", DoorConfig(""));
  struct Case {
    std::string given, named;
  } cases[] = {
      {"C:\\RA", "C:\\RA\\CONFIG.RA"},
      {"C:\\RA\\", "C:\\RA\\CONFIG.RA"},
      {"/srv/ra", "/srv/ra/CONFIG.RA"},
      {"/srv/ra/", "/srv/ra/CONFIG.RA"},
      // The directory is the host's text and is shown as typed.
      {"/srv/jos\u00e9/ra", "/srv/jos\u00e9/ra/CONFIG.RA"},
  };
  for (const Case& c : cases) {
    Outcome run = Run(c.given);
    EXPECT_EQ(run.lines, std::vector<std::string>{"ERROR.  Could not find " + c.named + "."});
  }
}

TEST_F(BatchMaintenanceTest, HistoryIsPurgedByTheDoorsDayCountWithTodaySet) {
  WriteBoard({});
  WriteFileBytes("DEPOSIT.CFG", DoorConfig("", 31));
  WriteFileBytes("DEPOSIT.DAT", "");
  WriteFileBytes("DEPOSIT.MSG", "");
  // In 2000 the 1999 record counts as thousands of days younger than it is.
  std::string y99 = History("12-20-99", '9'), y00 = History("12-05-00", '0');
  WriteFileBytes("BANKBOOK.DAT", y99 + History("11-04-00", 'o') + y00 + std::string(50, 'z'));

  Outcome run = Run("C:\\RA", "2000-12-20");

  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFileBytes("BANKBOOK.DAT"), y99 + y00);
}

TEST_F(BatchMaintenanceTest, FailuresAreRuntimeErrorsWithTheirNumbers) {
  struct Case {
    const char* why;
    std::function<void()> arrange;
    int code;
  } cases[] = {
      {"DEPOSIT.DAT missing", [] { fs::remove("DEPOSIT.DAT"); }, common::kFileNotFound},
      {"DEPOSIT.CFG too short", [] { WriteFileBytes("DEPOSIT.CFG", DoorConfig("").substr(0, 200)); },
       common::kDiskReadError},
      {"the log name is a directory", [] { fs::create_directory("ra/DEPOSIT.LOG"); },
       common::kAccessDenied},
      {"the log's directory is missing", [] { WriteFileBytes("DEPOSIT.CFG", DoorConfig("C:\\NOWHERE\\X.LOG")); },
       common::kPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all("ra/DEPOSIT.LOG");
    WriteBoard({"Ann"});
    WriteFileBytes("DEPOSIT.CFG", DoorConfig("C:\\RA\\DEPOSIT.LOG"));
    WriteFileBytes("DEPOSIT.DAT", Account("Bert", 1, 1));
    std::string messages = Message('x', 1);
    WriteFileBytes("DEPOSIT.MSG", messages);
    c.arrange();
    bool had_accounts = fs::exists("DEPOSIT.DAT");

    Outcome run = Run("C:\\RA");

    EXPECT_EQ(run.exit_code, c.code) << run.err;
    EXPECT_EQ(run.err.rfind("Runtime error " + std::to_string(c.code), 0), 0u) << run.err;
    EXPECT_FALSE(run.banner);
    // Nothing was rewritten and no temporary file is left behind.
    if (had_accounts) {
      EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), Account("Bert", 1, 1));
    }
    EXPECT_EQ(ReadFileBytes("DEPOSIT.MSG"), messages);
    for (const auto& [name, bytes] : Files()) EXPECT_EQ(name.find("DEPOSIT.$"), std::string::npos) << name;
  }
}

TEST_F(BatchMaintenanceTest, ReadOnlyBoardFilesAndConfigurationAreEnough) {
  WriteBoard({"Ann"});
  WriteFileBytes("DEPOSIT.CFG", DoorConfig(""));
  std::string ann = Account("Ann", 1, 1);
  WriteFileBytes("DEPOSIT.DAT", ann + Account("Bert", 1, 1));
  WriteFileBytes("DEPOSIT.MSG", "");
  if (geteuid() == 0) {
#ifdef TILLKEEP_PATH
    // The superuser writes read-only files: the run goes as nobody.
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run as nobody";
    for (const char* name : {".", "ra", "ra/msgbase"}) ASSERT_EQ(chmod(name, 0777), 0);
    for (const char* name : {"DEPOSIT.DAT", "DEPOSIT.MSG"}) ASSERT_EQ(chmod(name, 0666), 0);
    run_as_ = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
#else
    GTEST_SKIP() << "the superuser writes read-only files";
#endif
  }
  for (const char* name : {"ra/CONFIG.RA", "ra/msgbase/USERS.BBS", "DEPOSIT.CFG"})
    ASSERT_EQ(chmod(name, 0444), 0);

  Outcome run = Run("C:\\RA");

  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.banner);
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), ann);

  // The file the run rewrites is another matter: read-only, it stops the run.
  ASSERT_EQ(chmod("DEPOSIT.DAT", 0444), 0);
  run = Run("C:\\RA");
  EXPECT_EQ(run.exit_code, common::kAccessDenied) << run.err;
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), ann);
}

}  // namespace
}  // namespace batch
