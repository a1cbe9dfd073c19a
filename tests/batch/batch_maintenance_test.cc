#include "batch/batch_maintenance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "batch/purge.h"
#include "common/date.h"
#include "common/error.h"
#include "common/output.h"
#include "common/record_file.h"
#include "door/account.h"
#include "door/config_file.h"
#include "door/limits_file.h"
#include "door/writer_lock.h"
#include "support/accounts_support.h"
#include "support/child_program.h"
#include "support/event_wait.h"
#include "support/process_watch.h"
#include "support/test_support.h"

namespace batch {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;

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
  return accounts_testing::BytesOf(accounts_testing::DoorAccount(name, time, kbytes, seed));
}

std::string User(std::string_view name, char fill = 'u') { return RecordWithText(1016, fill, 0, name); }

// A user with the Attribute byte (offset 434) given: bit 0 is "deleted".
std::string UserWithAttribute(std::string_view name, std::uint8_t attribute) {
  std::string record = User(name);
  record[434] = static_cast<char>(attribute);
  return record;
}

// A user with an alias (Handle, a counted string of 35 at offset 266) and
// the Attribute byte: bit 0 "deleted", bit 4 "No-kill".
std::string UserWithHandle(std::string_view name, std::string_view handle, std::uint8_t attribute = 0) {
  std::string record = User(name);
  record[266] = static_cast<char>(handle.size());
  record.replace(267, handle.size(), handle);
  record[434] = static_cast<char>(attribute);
  return record;
}

// CONFIG.RA as RemoteAccess leaves it, as far as the run reads it: the
// message base path, and the system and semaphore directories (String[60]).
std::string BoardConfig(std::string_view message_base_path, std::size_t size = 6331,
                        std::string_view system_path = "C:\\RA\\", std::string_view semaphore_path = "C:\\RA\\SEM\\") {
  std::string record(size, '\0');
  for (std::size_t i = 0; i < size; ++i) record[i] = static_cast<char>(i * 31 + 7);
  auto put = [&](std::size_t offset, std::string_view text) {
    if (offset + 1 + text.size() > size) return;
    record[offset] = static_cast<char>(text.size());
    record.replace(offset + 1, text.size(), text);
  };
  put(1056, system_path);
  put(3027, semaphore_path);
  // Last: a test's path longer than DOS's runs on over the system path.
  put(995, message_base_path);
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

// The line after the files a wait named at its limit.
const std::string kBusyHint =
    "A RABUSY file left by a node that crashed blocks every night: remove it, or pass over old ones with "
    "--stale-after=HOURS.";

// A run's lines from the wait's stop line on: the stop, the files, the hint.
std::vector<std::string> FromBusyStop(const std::vector<std::string>& lines) {
  auto at = std::find_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.starts_with("Callers still on line after "); });
  return {at, lines.end()};
}

// Gives a file the time of its last change `age` ago.
void SetAge(const std::string& path, std::chrono::seconds age) {
  const auto when = std::chrono::system_clock::now() - age;
  const timespec time{std::chrono::system_clock::to_time_t(when), 0};
  const timespec times[2] = {time, time};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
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
  std::string summary;  // --maint: its last line, taken off the lines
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

  // Runs "tillkeep --maint ARGS" with today set and the board's drive C;
  // `env` adds to the environment. The summary line goes to its own field.
  // `input`, when given, reaches its standard input through a pipe.
  Outcome RunMaint(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                   const std::optional<std::string>& input = std::nullopt) {
    std::vector<std::string> all_args = MaintArgs(args, env);
    std::string program = "/usr/bin/env";
    if (input) {
      all_args.insert(all_args.begin(), {"-c", "printf %s \"$0\" | exec \"$@\"", *input, program});
      program = "/bin/sh";
    }
    return MaintOutcome(testing_support::RunProgram(program, all_args));
  }

  // The same, while `meanwhile` acts on the running program (whose process
  // is tillkeep's own: env(1) execs it).
  Outcome RunMaintWhile(const std::vector<std::string>& args, const std::vector<std::string>& env,
                        const std::function<void(testing_support::ChildProgram&)>& meanwhile) {
    testing_support::ChildProgram run("/usr/bin/env", MaintArgs(args, env));
    meanwhile(run);
    return MaintOutcome(run.Finish());
  }

  // Through env(1), so that an RA of the test's own environment is not seen.
  std::vector<std::string> MaintArgs(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> all_args = {"-u", "RA", drive_, "TILLKEEP_TODAY=1994-03-15"};
    all_args.insert(all_args.end(), env.begin(), env.end());
    all_args.insert(all_args.end(), {TILLKEEP_PATH, "--maint"});
    all_args.insert(all_args.end(), args.begin(), args.end());
    return all_args;
  }

  static Outcome MaintOutcome(const testing_support::RunResult& result) {
    Outcome outcome;
    outcome.exit_code = result.exit_code;
    outcome.err = result.err;
    outcome.lines = Lines(result.out);
    if (!outcome.lines.empty() && outcome.lines.back().rfind("Summary", 0) == 0) {
      outcome.summary = outcome.lines.back();
      outcome.lines.pop_back();
    }
    return outcome;
  }

  // A board on which a run drops one account and removes one message and
  // one transaction.
  // The small board in a board directory made anew, with an empty
  // semaphore directory.
  void ResetSmallBoard() {
    fs::remove_all("ra");
    fs::create_directories("ra/msgbase");
    fs::create_directories("ra/sem");
    WriteSmallBoard();
  }

  void WriteSmallBoard() {
    WriteBoard({"Ann"});
    WriteFileBytes("DEPOSIT.CFG", DoorConfig("C:\\RA\\DEPOSIT.LOG"));
    WriteFileBytes("DEPOSIT.DAT", Account("Ann", 1, 1) + Account("Bert", 2, 2));
    WriteFileBytes("DEPOSIT.MSG", Message('k', 0) + Message('x', 1));
    WriteFileBytes("BANKBOOK.DAT", History("03-01-94", 'r') + History("01-01-94", 'o'));
  }

  // Every entry of the scratch directory and below: a file's bytes, a
  // directory or a link as such.
  std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      std::string name = fs::relative(entry.path(), dir_.path()).string();
      if (entry.is_symlink()) entries[name] = "link to " + fs::read_symlink(entry.path()).string();
      else if (entry.is_directory()) entries[name] = "directory";
      else if (entry.is_fifo()) entries[name] = "fifo";
      else entries[name] = ReadFileBytes(entry.path());
    }
    return entries;
  }

  // The line after a stop for a board file not found, for the board's host
  // path `below` the scratch directory, drive C: mapped to it.
  std::string DriveNote(const std::string& below) const {
    return "  Host path tried: " + dir_.path().string() + "/" + below +
           " (C: is TILLKEEP_DRIVE_C=" + dir_.path().string() + ")";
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

// The early stops, and the guards: a user file without users (a packer
// stopped half way, a fresh board) would drop every account, and another
// version's CONFIG.RA would be read at the wrong offsets. Both guards stop
// before anything changes, the log included.
TEST_F(BatchMaintenanceTest, EachEarlyStopAndGuardSaysWhyAndChangesNothing) {
  const char* kNoUsers = "USERS.BBS holds no users.  Nothing deleted.";
  const char* kNotRa2 = "CONFIG.RA is not a RemoteAccess 2.x configuration.";
  struct Case {
    const char* why;
    std::function<void()> arrange;
    std::vector<std::string> lines;
    bool log_created;
  } cases[] = {
      {"no DEPOSIT.CFG", [] { fs::remove("DEPOSIT.CFG"); },
       {"ERROR.  DEPOSIT.CFG not found in current directory!"}, false},
      {"no CONFIG.RA", [] { fs::remove("ra/CONFIG.RA"); },
       {"ERROR.  Could not find C:\\RA\\CONFIG.RA.", DriveNote("ra/CONFIG.RA")}, false},
      {"no USERS.BBS", [] { fs::remove("ra/msgbase/USERS.BBS"); },
       {"Error.. could not locate USERS.BBS in msg base path.", DriveNote("ra/msgbase/USERS.BBS")}, true},
      {"a blank message base path", [] { WriteFileBytes("ra/CONFIG.RA", BoardConfig("   ")); },
       {"Error.. could not locate USERS.BBS in msg base path.", "  Host path tried: /USERS.BBS"}, true},
      {"an empty USERS.BBS", [] { WriteFileBytes("ra/msgbase/USERS.BBS", ""); }, {kNoUsers}, false},
      {"a USERS.BBS shorter than a record",
       [] { WriteFileBytes("ra/msgbase/USERS.BBS", User("Ann").substr(0, 1015)); }, {kNoUsers}, false},
      {"a USERS.BBS of blank names",
       [] { WriteFileBytes("ra/msgbase/USERS.BBS", User("") + User("   ")); }, {kNoUsers}, false},
      {"a RemoteAccess 1.x CONFIG.RA",
       [] { WriteFileBytes("ra/CONFIG.RA", BoardConfig("C:\\RA\\MSGBASE\\", 3191)); }, {kNotRa2}, false},
      {"a CONFIG.RA a byte short",
       [] { WriteFileBytes("ra/CONFIG.RA", BoardConfig("C:\\RA\\MSGBASE\\", 6330)); }, {kNotRa2}, false},
      {"an empty CONFIG.RA", [] { WriteFileBytes("ra/CONFIG.RA", ""); }, {kNotRa2}, false},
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
  // A DOS path gets the host path tried on the line after; a host path is
  // shown by the line itself.
  struct Case {
    std::string given, named;
    std::vector<std::string> note;
  } cases[] = {
      {"C:\\RA", "C:\\RA\\CONFIG.RA", {DriveNote("ra/CONFIG.RA")}},
      {"C:\\RA\\", "C:\\RA\\CONFIG.RA", {DriveNote("ra/CONFIG.RA")}},
      {"/srv/ra", "/srv/ra/CONFIG.RA", {}},
      {"/srv/ra/", "/srv/ra/CONFIG.RA", {}},
      // The directory is the host's text and is shown as typed.
      {"/srv/jos\u00e9/ra", "/srv/jos\u00e9/ra/CONFIG.RA", {}},
      {"ra", "ra\\CONFIG.RA", {"  Host path tried: " + dir_.path().string() + "/ra/CONFIG.RA"}},
  };
  for (const Case& c : cases) {
    Outcome run = Run(c.given);
    std::vector<std::string> lines = {"ERROR.  Could not find " + c.named + "."};
    lines.insert(lines.end(), c.note.begin(), c.note.end());
    EXPECT_EQ(run.lines, lines) << c.given;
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

// "--maint": every way the run ends has a status of its own, and every end
// but a wrong command line closes with the summary. A missing DEPOSIT.MSG
// or BANKBOOK.DAT is nothing to purge: the night is a good one.
TEST_F(BatchMaintenanceTest, MaintEndsWithAStatusForEachWay) {
  const std::string kSeconds = "; [0-9]+\\.[0-9]{2} seconds\\.";
  const std::string kDirectories =
      "Directories the run writes (a systemd unit's ReadWritePaths): " + fs::canonical(dir_.path()).string() +
      " " + fs::canonical(dir_.path()).string() + "/ra";
  struct Case {
    const char* why;
    std::function<void()> arrange;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string last_line;  // the run's last line before the summary
    std::string summary;    // a pattern, the seconds left out
  } cases[] = {
      {"a complete run", [] {}, {"C:\\RA"}, {}, 0, "Done!",
       "Summary: accounts kept 1, dropped 1; messages removed 1; transactions removed 1"},
      {"DIR from RA, a DOS path mapped like DIR", [] {}, {}, {"RA=C:\\RA\\"}, 0, "Done!",
       "Summary: accounts kept 1, dropped 1; messages removed 1; transactions removed 1"},
      {"no DEPOSIT.MSG", [] { fs::remove("DEPOSIT.MSG"); }, {"C:\\RA"}, {}, 0, "Done!",
       "Summary: accounts kept 1, dropped 1; messages removed 0 \\(no DEPOSIT\\.MSG\\); transactions removed 1"},
      {"no BANKBOOK.DAT", [] { fs::remove("BANKBOOK.DAT"); }, {"C:\\RA"}, {}, 0, "Done!",
       "Summary: accounts kept 1, dropped 1; messages removed 1; transactions removed 0 \\(no BANKBOOK\\.DAT\\)"},
      {"a dry run", [] {}, {"--dry-run", "C:\\RA"}, {}, 0, kDirectories,
       "Summary \\(dry run, nothing changed\\): accounts to keep 1, to drop 1; messages to remove 1; "
       "transactions to remove 1"},
      {"a dry run without DEPOSIT.MSG", [] { fs::remove("DEPOSIT.MSG"); }, {"--dry-run", "C:\\RA"}, {}, 0,
       kDirectories,
       "Summary \\(dry run, nothing changed\\): accounts to keep 1, to drop 1; messages to remove 0 "
       "\\(no DEPOSIT\\.MSG\\); transactions to remove 1"},
      {"no DEPOSIT.CFG", [] { fs::remove("DEPOSIT.CFG"); }, {"C:\\RA"}, {}, 10,
       "ERROR.  DEPOSIT.CFG not found in current directory!",
       "Summary \\(stopped early, exit status 10\\): nothing changed"},
      {"no CONFIG.RA", [] { fs::remove("ra/CONFIG.RA"); }, {"C:\\RA"}, {}, 11,
       DriveNote("ra/CONFIG.RA"), "Summary \\(stopped early, exit status 11\\): nothing changed"},
      {"no USERS.BBS", [] { fs::remove("ra/msgbase/USERS.BBS"); }, {"C:\\RA"}, {}, 12,
       DriveNote("ra/msgbase/USERS.BBS"), "Summary \\(stopped early, exit status 12\\): nothing changed"},
      {"USERS.BBS holds no users", [] { WriteFileBytes("ra/msgbase/USERS.BBS", ""); }, {"C:\\RA"}, {}, 20,
       "USERS.BBS holds no users.  Nothing deleted.", "Summary \\(stopped early, exit status 20\\): nothing changed"},
      {"a RemoteAccess 1.x CONFIG.RA",
       [] { WriteFileBytes("ra/CONFIG.RA", BoardConfig("C:\\RA\\MSGBASE\\", 3191)); }, {"C:\\RA"}, {}, 21,
       "CONFIG.RA is not a RemoteAccess 2.x configuration.",
       "Summary \\(stopped early, exit status 21\\): nothing changed"},
      {"callers on line to the end of the wait",
       [] { WriteFileBytes("ra/sem/RABUSY.1", ""); }, {"--wait-idle=2", "C:\\RA"},
       {"TILLKEEP_IDLE_TIMING=20,100"}, 30, kBusyHint,
       "Summary \\(stopped early, exit status 30\\): nothing changed"},
      // A dry run that read DEPOSIT.CFG lists the directories however it ends.
      {"a dry run that stops", [] { fs::remove("ra/msgbase/USERS.BBS"); }, {"--dry-run", "C:\\RA"}, {}, 12,
       kDirectories, "Summary \\(dry run; stopped early, exit status 12\\): nothing changed"},
      {"a dry run without DEPOSIT.CFG", [] { fs::remove("DEPOSIT.CFG"); }, {"--dry-run", "C:\\RA"}, {}, 10,
       "ERROR.  DEPOSIT.CFG not found in current directory!",
       "Summary \\(dry run; stopped early, exit status 10\\): nothing changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ResetSmallBoard();
    c.arrange();

    Outcome run = RunMaint(c.args, c.env);

    EXPECT_EQ(run.exit_code, c.status) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), c.last_line);
    EXPECT_TRUE(std::regex_match(run.summary, std::regex(c.summary + kSeconds))) << run.summary;
  }
}

// A run-time error or an exit signal gets the summary too, of the passes
// done before it, on standard output; the error's one report follows on
// standard error, and the status is the error's (128 + the signal's).
TEST_F(BatchMaintenanceTest, MaintSumsUpARunThatARuntimeErrorOrASignalEnded) {
  const std::string kSeconds = "; [0-9]+\\.[0-9]{2} seconds\\.";
  // The purges share one temporary file; a directory at its name stops
  // the first purge that finds its file.
  const auto block_purges = [] { fs::create_directory(kPurgeTempName); };
  struct Case {
    const char* why;
    std::function<void()> arrange;
    std::vector<std::string> args;
    int status;
    std::string summary;  // a pattern, the seconds left out
  } cases[] = {
      {"the log's directory missing", [] { WriteFileBytes("DEPOSIT.CFG", DoorConfig("C:\\NOWHERE\\X.LOG")); },
       {"C:\\RA"}, common::kPathNotFound, "Summary \\(stopped by run-time error 3\\): nothing changed"},
      {"the same in a dry run", [] { WriteFileBytes("DEPOSIT.CFG", DoorConfig("C:\\NOWHERE\\X.LOG")); },
       {"--dry-run", "C:\\RA"}, common::kPathNotFound,
       "Summary \\(dry run; stopped by run-time error 3\\): nothing changed"},
      {"DEPOSIT.DAT missing", [] { fs::remove("DEPOSIT.DAT"); }, {"C:\\RA"}, common::kFileNotFound,
       "Summary \\(stopped by run-time error 2\\): nothing changed"},
      {"the message purge fails", block_purges, {"C:\\RA"}, common::kAccessDenied,
       "Summary \\(stopped by run-time error 5\\): accounts kept 1, dropped 1; messages not purged; "
       "transactions not purged"},
      {"the history purge fails",
       [&] {
         fs::remove("DEPOSIT.MSG");
         block_purges();
       },
       {"C:\\RA"}, common::kAccessDenied,
       "Summary \\(stopped by run-time error 5\\): accounts kept 1, dropped 1; messages removed 0 "
       "\\(no DEPOSIT\\.MSG\\); transactions not purged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(kPurgeTempName);
    WriteSmallBoard();
    c.arrange();

    Outcome run = RunMaint(c.args);

    EXPECT_EQ(run.exit_code, c.status) << run.err;
    EXPECT_TRUE(std::regex_match(run.summary, std::regex(c.summary + kSeconds))) << run.summary;
    // main's report, once, and nothing else on standard error.
    EXPECT_EQ(run.err.rfind("Runtime error " + std::to_string(c.status) + ": ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find("Summary"), std::string::npos);
  }
  fs::remove_all(kPurgeTempName);

  // SIGTERM during the wait for an idle board, once the run sleeps between
  // its looks.
  ResetSmallBoard();
  WriteFileBytes("ra/sem/RABUSY.1", "");
  auto before = Snapshot();
  Outcome run = RunMaintWhile({"--wait-idle=1", "C:\\RA"}, {"TILLKEEP_IDLE_TIMING=20,60000"},
                              [&](testing_support::ChildProgram& child) {
                                const pid_t pid = child.Pid();
                                EXPECT_TRUE(testing_support::WaitUntil([&] { return testing_support::Sleeping(pid); }));
                                kill(pid, SIGTERM);
                              });
  EXPECT_EQ(run.exit_code, 128 + SIGTERM) << run.err;
  EXPECT_TRUE(std::regex_match(run.summary, std::regex("Summary \\(stopped by SIGTERM\\): nothing changed" + kSeconds)))
      << run.summary;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Snapshot(), before);
}

// A wrong command line is the usage status, on standard error, before
// anything, and no summary; a run-time error keeps its number.
TEST_F(BatchMaintenanceTest, MaintUsageAndRuntimeErrorsKeepTheirStatuses) {
  WriteSmallBoard();
  auto before = Snapshot();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--wait-idle=0", "C:\\RA"}, {"C:\\RA", "D:\\X"}, {"--sort=name", "C:\\RA"},
       // A user list has no CONFIG.RA to find the semaphores in, nor a DIR.
       {"--users-from=-", "--wait-idle"}, {"--users-from=-", "C:\\RA"}, {"--semaphores=ra/sem", "C:\\RA"}}) {
    Outcome run = RunMaint(args);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_TRUE(run.lines.empty());
    EXPECT_EQ(run.summary, "");
    EXPECT_NE(run.err.find("Try 'tillkeep --help'"), std::string::npos) << run.err;
  }
  EXPECT_EQ(Snapshot(), before);

  WriteFileBytes("DEPOSIT.CFG", DoorConfig("C:\\NOWHERE\\X.LOG"));
  Outcome run = RunMaint({"C:\\RA"});
  EXPECT_EQ(run.exit_code, common::kPathNotFound);
  EXPECT_EQ(run.err.rfind("Runtime error 3", 0), 0u) << run.err;
}

// A dry run prints, line for line, what the run would do, drops and all,
// each line saying it would be done, and leaves every byte and every name of
// the directory as it was: no log, no lock, no temporary or .bak file. It
// does not wait for the writer lock either.
TEST_F(BatchMaintenanceTest, DryRunChangesNothingAndPrintsTheRunsLines) {
  WriteBoard({"Ann", "Cleo"});
  WriteFileBytes("DEPOSIT.CFG", DoorConfig("C:\\RA\\DEPOSIT.LOG"));
  WriteFileBytes("DEPOSIT.DAT", Account("Ann", 1, 1) + Account("Bert", 2, 2) + Account("Cleo", 0, 0) +
                                    Account("Dora \x01", 5, 0));
  WriteFileBytes("DEPOSIT.MSG", Message('k', 0) + Message('x', 1) + Message('y', 7));
  WriteFileBytes("BANKBOOK.DAT", History("03-01-94", 'r') + History("01-01-94", 'o'));
  auto before = Snapshot();

  Outcome dry = RunMaint({"--dry-run", "C:\\RA"});

  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_EQ(Snapshot(), before);
  // Another writer at work does not hold a dry run up.
  std::optional<door::WriterLock> held(std::in_place);
  Outcome beside_a_writer = RunMaint({"--dry-run", "C:\\RA"});
  EXPECT_EQ(beside_a_writer.lines, dry.lines);
  EXPECT_TRUE(std::regex_match(dry.summary,
                               std::regex("Summary \\(dry run, nothing changed\\): accounts to keep 1, to drop 3; "
                                          "messages to remove 2; transactions to remove 1; .*")))
      << dry.summary;
  const std::vector<std::string> dry_lines = {
      "Dry run: reading the data files; nothing will be changed...",
      "> MAINT: Would delete user: Bert",
      "> MAINT: Would delete user: Cleo",
      "> MAINT: Would delete user: Dora \u263A",
      "DEPOSIT.DAT would be cleaned and rewritten...",
      "",
      "The message file would be cleaned and rewritten...",
      "Transaction records older than 31 days would be deleted...",
      "Done!",
      "Directories the run writes (a systemd unit's ReadWritePaths): " + fs::canonical(dir_.path()).string() + " " +
          fs::canonical(dir_.path()).string() + "/ra",
  };
  EXPECT_EQ(dry.lines, dry_lines);

  held.reset();
  Outcome real = RunMaint({"C:\\RA"});
  EXPECT_EQ(real.exit_code, 0) << real.err;
  EXPECT_EQ(real.lines, Concat({kRunStart,
                                {"> MAINT: User Deleted: Bert", "> MAINT: User Deleted: Cleo",
                                 "> MAINT: User Deleted: Dora \u263A"},
                                kAccountsDone,
                                {"Deleting transaction records older than 31 days...", "Done!"}}));
  // The same counts, the run's own this time.
  EXPECT_TRUE(std::regex_match(real.summary, std::regex("Summary: accounts kept 1, dropped 3; messages removed 2; "
                                                        "transactions removed 1; .*")))
      << real.summary;
}

// A dry run predicts the real run: where the run would make (or open) its
// log, the dry run looks whether it could, creating nothing, and stops with
// the same error and status. Neither run changes anything then.
TEST_F(BatchMaintenanceTest, ADryRunStopsWhereTheRunStopsOnTheLog) {
  // The superuser may write anything: the cases of rights run as nobody. A
  // read-only file system is a bind mount in a mount namespace of the runs'
  // own, which only the superuser can make.
  const bool root = geteuid() == 0;
  const std::vector<std::string> as_nobody = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                              "--clear-groups"};
  const std::vector<std::string> board_read_only = {
      "/usr/bin/unshare", "--mount", "/bin/sh", "-c", "mount -o bind,ro \"$0\" \"$0\" && exec \"$@\"",
      (dir_.path() / "ra").string()};
  // A build tree in a private directory (a fresh clone under mktemp -d) is
  // out of nobody's reach.
  std::vector<std::string> probe = as_nobody;
  // Through env, as the runs go: setpriv's own exec still has root's rights.
  probe.insert(probe.end(), {"/usr/bin/env", TILLKEEP_PATH, "--version"});
  const bool nobody_runs_the_program =
      access(as_nobody.front().c_str(), X_OK) == 0 &&
      testing_support::RunProgram(probe.front(), {probe.begin() + 1, probe.end()}).exit_code == 0;
  // A chroot, or a container without mount namespaces, cannot make one.
  std::vector<std::string> mount_probe = board_read_only;
  mount_probe.back() = dir_.path().string();
  mount_probe.push_back("/bin/true");
  const bool read_only_mounts =
      root && access(board_read_only.front().c_str(), X_OK) == 0 &&
      testing_support::RunProgram(mount_probe.front(), {mount_probe.begin() + 1, mount_probe.end()}).exit_code == 0;
  if (root && !read_only_mounts) std::printf("the read-only case is left out: no mount namespace here\n");
  if (root && !nobody_runs_the_program) std::printf("the cases of rights are left out: nobody cannot run %s\n", TILLKEEP_PATH);
  enum class As { kSelf, kWithoutRights, kOnAReadOnlyBoard };
  struct Case {
    const char* why;
    std::function<void()> arrange;
    As as;
    int status;
  } cases[] = {
      {"the log's directory missing", [] { WriteFileBytes("DEPOSIT.CFG", DoorConfig("C:\\RA\\LOGS\\X.LOG")); },
       As::kSelf, common::kPathNotFound},
      {"a drive that maps nowhere",
       [] { WriteFileBytes("DEPOSIT.CFG", DoorConfig("Q:\\NO\\SUCH\\DEPOSIT.LOG")); }, As::kSelf,
       common::kPathNotFound},
      {"a file on the log's way", [] {
         WriteFileBytes("ra/logs", "");
         WriteFileBytes("DEPOSIT.CFG", DoorConfig("C:\\RA\\LOGS\\X.LOG"));
       }, As::kSelf, common::kPathNotFound},
      {"a directory at the log's name", [] { fs::create_directory("ra/DEPOSIT.LOG"); }, As::kSelf,
       common::kAccessDenied},
      {"a FIFO at the log's name", [] { ASSERT_EQ(mkfifo("ra/DEPOSIT.LOG", 0644), 0); }, As::kSelf,
       common::kAccessDenied},
      {"a log's directory the user may not write", [] { ASSERT_EQ(chmod("ra", 0555), 0); }, As::kWithoutRights,
       common::kAccessDenied},
      {"a log the user may not write",
       [] {
         WriteFileBytes("ra/DEPOSIT.LOG", "old lines\r\n");
         ASSERT_EQ(chmod("ra/DEPOSIT.LOG", 0444), 0);
       },
       As::kWithoutRights, common::kAccessDenied},
      {"a log's directory on a read-only file system", [] {}, As::kOnAReadOnlyBoard, common::kAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> prefix;
    if (c.as == As::kWithoutRights && root) {
      if (!nobody_runs_the_program) continue;
      prefix = as_nobody;
    }
    if (c.as == As::kOnAReadOnlyBoard) {
      if (!read_only_mounts) continue;
      prefix = board_read_only;
    }
    if (fs::exists("ra")) ASSERT_EQ(chmod("ra", 0755), 0);
    ResetSmallBoard();
    c.arrange();
    // Readable by nobody, writable by the owner alone, so the log may lie
    // outside the door's directory.
    ASSERT_EQ(chmod(".", 0755), 0);
    auto run = [&](std::vector<std::string> args) {
      std::vector<std::string> all = prefix;
      all.push_back("/usr/bin/env");
      for (const std::string& arg : MaintArgs(args, {})) all.push_back(arg);
      const std::string program = all.front();
      all.erase(all.begin());
      return MaintOutcome(testing_support::RunProgram(program, all));
    };
    const auto before = Snapshot();

    Outcome dry = run({"--dry-run", "C:\\RA"});
    EXPECT_EQ(Snapshot(), before);
    Outcome real = run({"C:\\RA"});
    EXPECT_EQ(Snapshot(), before);

    EXPECT_EQ(dry.exit_code, c.status) << dry.err;
    EXPECT_EQ(real.exit_code, c.status) << real.err;
    EXPECT_EQ(dry.err.rfind("Runtime error " + std::to_string(c.status) + ": ", 0), 0u) << dry.err;
    EXPECT_EQ(dry.err, real.err);
    EXPECT_NE(dry.err.find(".LOG"), std::string::npos) << dry.err;
    if (c.as == As::kOnAReadOnlyBoard) EXPECT_NE(dry.err.find("ead-only file system"), std::string::npos) << dry.err;
    // Both stop at the same place: after reading the board, before any pass.
    EXPECT_EQ(dry.lines, real.lines);
    EXPECT_TRUE(dry.lines.empty());
    EXPECT_EQ(dry.summary.rfind("Summary (dry run; stopped by run-time error " + std::to_string(c.status) +
                                    "): nothing changed;", 0), 0u) << dry.summary;
  }
  if (fs::exists("ra")) ASSERT_EQ(chmod("ra", 0755), 0);

  // An existing log that may be written is had as it is, and so passes.
  ResetSmallBoard();
  WriteFileBytes("ra/DEPOSIT.LOG", "old lines\r\n");
  auto before = Snapshot();
  EXPECT_EQ(RunMaint({"--dry-run", "C:\\RA"}).exit_code, 0);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(RunMaint({"C:\\RA"}).exit_code, 0);
  EXPECT_EQ(ReadFileBytes("ra/DEPOSIT.LOG"), "old lines\r\n> MAINT: User Deleted: Bert\r\n");
}

// A board set up by hand: the editor has made DEPOSIT.DAT, DEPOSIT.SEC and
// DEPOSIT.CFG, and the door has not yet written DEPOSIT.MSG nor
// BANKBOOK.DAT. The first night is a good one, and makes neither;
// "DIR /MAINT" stops where the DOS program did.
TEST_F(BatchMaintenanceTest, TheFirstNightOfAFreshBoardIsAGoodOne) {
  WriteBoard({"Ann"});
  door::ConfigRecord config;
  door::CreateConfigFile(config);
  door::LimitTable limits;
  door::LoadLimits(limits);
  common::RecordFile<door::AccountRecord>::Create(door::kAccountFileName).Close();
  ASSERT_TRUE(fs::exists("DEPOSIT.SEC"));
  const std::vector<std::string> kPurges = {"DEPOSIT.MSG not found.  No messages to remove.",
                                            "Deleting transaction records older than 31 days...",
                                            "BANKBOOK.DAT not found.  No transaction records deleted.", "Done!"};
  const std::string kSummary =
      "Summary: accounts kept 0, dropped 0; messages removed 0 \\(no DEPOSIT\\.MSG\\); transactions removed 0 "
      "\\(no BANKBOOK\\.DAT\\); [0-9.]+ seconds\\.";

  const auto before = Snapshot();
  Outcome dry = RunMaint({"--dry-run", "C:\\RA"});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_EQ(Snapshot(), before);

  for (int night = 1; night <= 2; ++night) {
    SCOPED_TRACE("night " + std::to_string(night));
    Outcome run = RunMaint({"C:\\RA"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.lines, Concat({kRunStart, kAccountsDone, kPurges}));
    EXPECT_TRUE(std::regex_match(run.summary, std::regex(kSummary))) << run.summary;
    EXPECT_FALSE(fs::exists("DEPOSIT.MSG"));
    EXPECT_FALSE(fs::exists("BANKBOOK.DAT"));
    EXPECT_EQ(ReadFileBytes("ra/DEPOSIT.LOG"), "");
  }

  Outcome dos = Run("C:\\RA");
  EXPECT_EQ(dos.exit_code, 0) << dos.err;
  EXPECT_FALSE(dos.banner);
  EXPECT_EQ(dos.lines, Concat({kRunStart, kAccountsDone, {"DEPOSIT.MSG not found.  Message file not cleared."}}));
}

// A dry run ends with the directories the real run writes, for a systemd
// unit's ReadWritePaths: absolute, every link resolved, the door's first,
// each once, and written as a unit reads a word.
TEST_F(BatchMaintenanceTest, ADryRunListsTheDirectoriesTheRunWrites) {
  const std::string door_directory = fs::canonical(dir_.path()).string();
  const std::string kLine = "Directories the run writes (a systemd unit's ReadWritePaths): ";
  struct Case {
    const char* why;
    std::function<void()> arrange;
    std::string listed;  // after kLine
  } cases[] = {
      {"a log on the board's drive", [] {}, door_directory + " " + door_directory + "/ra"},
      {"a log beside the door's files", [] { WriteFileBytes("DEPOSIT.CFG", DoorConfig("DEPOSIT.LOG")); },
       door_directory},
      {"a log in the door's directory by a path",
       [&] { WriteFileBytes("DEPOSIT.CFG", DoorConfig(door_directory + "/RA/../deposit.log")); }, door_directory},
      {"no log", [] { WriteFileBytes("DEPOSIT.CFG", DoorConfig("  ")); }, door_directory},
      {"a log's directory reached through a link",
       [] {
         fs::create_directories("logs");
         fs::create_directory_symlink("../logs", "ra/linked");
         WriteFileBytes("DEPOSIT.CFG", DoorConfig("C:\\RA\\LINKED\\X.LOG"));
       },
       door_directory + " " + door_directory + "/logs"},
      {"a log that is a link to another directory",
       [] {
         fs::create_directories("logs");
         WriteFileBytes("logs/maint.log", "");
         fs::create_symlink("logs/maint.log", "DEPOSIT.LOG");
         WriteFileBytes("DEPOSIT.CFG", DoorConfig("DEPOSIT.LOG"));
       },
       door_directory + " " + door_directory + "/logs"},
      // A blank would split the word, and a unit reads "%" as a specifier.
      {"a directory a unit must be given quoted",
       [] {
         fs::create_directories("ra/night logs%");
         WriteFileBytes("DEPOSIT.CFG", DoorConfig("C:\\RA\\NIGHT LOGS%\\X.LOG"));
       },
       door_directory + " \"" + door_directory + "/ra/night logs%%\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all("ra");
    fs::remove_all("logs");
    fs::remove("DEPOSIT.LOG");
    fs::create_directories("ra/msgbase");
    WriteSmallBoard();
    c.arrange();
    const auto before = Snapshot();

    Outcome dry = RunMaint({"--dry-run", "C:\\RA"});

    EXPECT_EQ(dry.exit_code, 0) << dry.err;
    ASSERT_FALSE(dry.lines.empty());
    EXPECT_EQ(dry.lines.back(), kLine + c.listed);
    EXPECT_EQ(Snapshot(), before);
    // The real run writes there, and names no directory.
    Outcome real = RunMaint({"C:\\RA"});
    EXPECT_EQ(real.exit_code, 0) << real.err;
    EXPECT_EQ(real.lines.back(), "Done!");
  }

  // A user list in place of the board: the door's directory and the log's.
  fs::remove_all("ra");
  fs::create_directories("ra/msgbase");
  fs::create_directories("logs");
  WriteSmallBoard();
  WriteFileBytes("DEPOSIT.CFG", DoorConfig("logs/X.LOG"));
  Outcome listed = RunMaint({"--dry-run", "--users-from=-"}, {}, "Ann\n");
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  ASSERT_FALSE(listed.lines.empty());
  EXPECT_EQ(listed.lines.back(), kLine + door_directory + " " + door_directory + "/logs");
}

TEST_F(BatchMaintenanceTest, QuietPrintsOnlyTheSummaryAndWhyARunStopped) {
  WriteSmallBoard();
  Outcome run = RunMaint({"--quiet", "C:\\RA"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.lines.empty());
  EXPECT_EQ(run.summary.rfind("Summary: accounts kept 1, dropped 1;", 0), 0u) << run.summary;

  // Nor does it say that it waits for another writer: the lock is let go
  // only after the run has tried for it past the time it would say so.
  WriteSmallBoard();
  std::optional<door::WriterLock> writer(std::in_place);
  run = RunMaintWhile({"--quiet", "C:\\RA"}, {}, [&](testing_support::ChildProgram& child) {
    using testing_support::WaitUntil;
    const pid_t pid = child.Pid();
    const bool tried_past_the_notice = [&] {
      // Asleep with the lock file open: it has tried once and started its clock.
      if (!WaitUntil([&] { return testing_support::HasOpen(pid, door::kLockFileName) && testing_support::Sleeping(pid); }))
        return false;
      const auto waiting_since = std::chrono::steady_clock::now();
      if (!WaitUntil([&] { return std::chrono::steady_clock::now() - waiting_since > door::LockTiming{}.notice_after; }))
        return false;
      // Two more sleeps: one whole try after that.
      const long blocked = testing_support::TimesBlocked(pid);
      return WaitUntil([&] { return testing_support::TimesBlocked(pid) >= blocked + 2; });
    }();
    writer.reset();
    EXPECT_TRUE(tried_past_the_notice);
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.lines.empty());

  // No DEPOSIT.MSG is no reason to stop, and so says nothing either.
  fs::remove("DEPOSIT.MSG");
  run = RunMaint({"--quiet", "C:\\RA"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.lines.empty());
  EXPECT_NE(run.summary.find("messages removed 0 (no DEPOSIT.MSG)"), std::string::npos) << run.summary;

  // Nor does a dry run list the directories it would write.
  WriteSmallBoard();
  run = RunMaint({"--quiet", "--dry-run", "C:\\RA"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.lines.empty());
}

// The board keeps a deleted user in USERS.BBS, marked by bit 0 of its
// Attribute byte, until a packer removes it.
TEST_F(BatchMaintenanceTest, DeletedUsersCountAsGoneWhenAskedSo) {
  auto write_board = [] {
    WriteFileBytes("ra/CONFIG.RA", BoardConfig("C:\\RA\\MSGBASE\\"));
    WriteFileBytes("ra/msgbase/USERS.BBS", UserWithAttribute("Ann", 0) + UserWithAttribute("Bob", 0x01) +
                                               UserWithAttribute("Cy", 0xFE));
    WriteFileBytes("DEPOSIT.CFG", DoorConfig(""));
    WriteFileBytes("DEPOSIT.DAT", Account("Ann", 1, 1) + Account("Bob", 1, 1) + Account("Cy", 1, 1));
    WriteFileBytes("DEPOSIT.MSG", "");
  };
  write_board();
  EXPECT_EQ(Run("C:\\RA").exit_code, 0);
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), Account("Ann", 1, 1) + Account("Bob", 1, 1) + Account("Cy", 1, 1));

  write_board();
  Outcome run = RunMaint({"--drop-deleted-users", "C:\\RA"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "> MAINT: User Deleted: Bob"), 1);
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), Account("Ann", 1, 1) + Account("Cy", 1, 1));

  // A user file whose users are all deleted holds no users then.
  write_board();
  WriteFileBytes("ra/msgbase/USERS.BBS", UserWithAttribute("Ann", 0x01));
  auto before = Snapshot();
  run = RunMaint({"--drop-deleted-users", "C:\\RA"});
  EXPECT_EQ(run.exit_code, 20);
  EXPECT_EQ(Snapshot(), before);
}

// Each replaced file keeps its previous generation beside it as NAME.bak, a
// second name of the old file taken before the rename: the bytes as they
// were, at no cost. Putting it back is a rename.
TEST_F(BatchMaintenanceTest, MaintKeepsOneGenerationOfEachReplacedFile) {
  WriteSmallBoard();
  const char* kFiles[] = {"DEPOSIT.DAT", "DEPOSIT.MSG", "BANKBOOK.DAT"};
  std::map<std::string, std::string> first;
  auto inode_of = [](const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  std::map<std::string, ino_t> inode;
  for (const char* name : kFiles) {
    first[name] = ReadFileBytes(name);
    inode[name] = inode_of(name);
  }
  // A stale one in another case goes; a planted link is replaced, never
  // followed.
  WriteFileBytes("deposit.dat.BAK", "stale");
  WriteFileBytes("victim", "outside");
  fs::create_symlink("victim", "DEPOSIT.MSG.bak");

  Outcome run = RunMaint({"C:\\RA"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(fs::exists("deposit.dat.BAK"));
  EXPECT_EQ(ReadFileBytes("victim"), "outside");
  for (const char* name : kFiles) {
    SCOPED_TRACE(name);
    std::string backup = std::string(name) + ".bak";
    EXPECT_FALSE(fs::is_symlink(backup));
    EXPECT_EQ(ReadFileBytes(backup), first[name]);
    EXPECT_EQ(inode_of(backup), inode[name]);
    EXPECT_NE(ReadFileBytes(name), first[name]);
  }

  // One generation: the next run keeps what the first left.
  std::map<std::string, std::string> second;
  for (const char* name : kFiles) second[name] = ReadFileBytes(name);
  WriteFileBytes("DEPOSIT.DAT", ReadFileBytes("DEPOSIT.DAT") + Account("Ann", 9, 9));
  second["DEPOSIT.DAT"] = ReadFileBytes("DEPOSIT.DAT");
  ASSERT_EQ(RunMaint({"C:\\RA"}).exit_code, 0);
  for (const char* name : kFiles) EXPECT_EQ(ReadFileBytes(std::string(name) + ".bak"), second[name]) << name;

  // Restoring is putting the .bak back under its name.
  for (const char* name : kFiles) fs::rename(std::string(name) + ".bak", name);
  for (const char* name : kFiles) EXPECT_EQ(ReadFileBytes(name), second[name]) << name;

  // A backup that cannot be made (a directory at its name, in any case) is
  // skipped with a warning: every pass still runs, and the night ends with a
  // status of its own. No temporary file is left.
  for (const char* blocked : {"BANKBOOK.DAT.bak", "deposit.dat.BAK"}) {
    SCOPED_TRACE(blocked);
    WriteSmallBoard();
    std::map<std::string, std::string> was;
    for (const char* name : kFiles) was[name] = ReadFileBytes(name);
    for (const char* name : kFiles) fs::remove(std::string(name) + ".bak");
    fs::create_directory(blocked);
    run = RunMaint({"C:\\RA"});
    EXPECT_EQ(run.exit_code, 40) << run.err;
    const std::string warning = std::string("Warning: ") + (blocked[0] == 'B' ? "BANKBOOK.DAT.bak" : "DEPOSIT.DAT.bak") +
                                " is not a file; no backup kept under that name.";
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), warning), run.lines.end()) << warning;
    EXPECT_NE(run.summary.find("(a backup not kept, exit status 40)"), std::string::npos) << run.summary;
    for (const char* name : kFiles) EXPECT_NE(ReadFileBytes(name), was[name]) << name;
    EXPECT_TRUE(fs::is_directory(blocked));
    for (const auto& [name, bytes] : Files()) EXPECT_EQ(name.find("DEPOSIT.$"), std::string::npos) << name;
    fs::remove(blocked);
  }
  for (const char* name : kFiles) fs::remove(std::string(name) + ".bak");

  // --no-backup, and "DIR /MAINT" as always, keep none.
  for (bool dos : {false, true}) {
    SCOPED_TRACE(dos ? "/MAINT" : "--no-backup");
    WriteSmallBoard();
    EXPECT_EQ(dos ? Run("C:\\RA").exit_code : RunMaint({"--no-backup", "C:\\RA"}).exit_code, 0);
    for (const char* name : kFiles) EXPECT_FALSE(fs::exists(std::string(name) + ".bak")) << name;
  }
}

// RemoteAccess keeps RABUSY.<node> in its semaphore directory while a caller
// is on: the run waits for the board to be idle, looking again and again,
// and stops at the limit having changed nothing. The look and the minute are
// made short through TILLKEEP_IDLE_TIMING.
TEST_F(BatchMaintenanceTest, WaitIdleWaitsForTheBoardsSemaphores) {
  const std::string kWaitLine = "Callers are on line; waiting up to 1 minute(s) for the board to be idle...";
  struct Case {
    const char* why;
    std::string semaphore_path;  // CONFIG.RA's SemPath; blank: its SysPath, C:\RA\, is used
    std::string busy_file;       // none when empty
    bool removed_during_the_wait;
    int status;
  } cases[] = {
      {"an idle board", "C:\\RA\\SEM\\", "", false, 0},
      {"a caller who leaves during the wait", "C:\\RA\\SEM\\", "ra/sem/RABUSY.1", true, 0},
      {"a caller still on at the limit", "C:\\RA\\SEM\\", "ra/sem/rabusy.12", false, 30},
      {"a blank SemPath: the system directory", "  ", "ra/RABUSY.2", false, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ResetSmallBoard();
    WriteFileBytes("ra/CONFIG.RA", BoardConfig("C:\\RA\\MSGBASE\\", 6331, "C:\\RA\\", c.semaphore_path));
    if (!c.busy_file.empty()) WriteFileBytes(c.busy_file, "");
    auto before = Snapshot();
    // The caller leaves once the run sleeps between its looks (it has seen
    // the caller); that wait ends only at the leaving, long before its limit.
    Outcome run = c.removed_during_the_wait
                      ? RunMaintWhile({"--wait-idle=1", "C:\\RA"}, {"TILLKEEP_IDLE_TIMING=20,60000"},
                                      [&](testing_support::ChildProgram& child) {
                                        const pid_t pid = child.Pid();
                                        EXPECT_TRUE(testing_support::WaitUntil([&] { return testing_support::Sleeping(pid); }));
                                        fs::remove(c.busy_file);
                                      })
                      : RunMaint({"--wait-idle=1", "C:\\RA"}, {"TILLKEEP_IDLE_TIMING=20,100"});

    EXPECT_EQ(run.exit_code, c.status) << run.err;
    EXPECT_EQ(!run.lines.empty() && run.lines.front() == kWaitLine, !c.busy_file.empty());
    if (c.status == 30) {
      EXPECT_EQ(FromBusyStop(run.lines),
                (std::vector<std::string>{"Callers still on line after 1 minute(s).  Nothing changed.",
                                          "  " + dir_.path().string() + "/" + c.busy_file +
                                              ", last changed 0 hour(s) 0 minute(s) ago",
                                          kBusyHint}));
      EXPECT_EQ(Snapshot(), before);
    } else {
      EXPECT_EQ(run.lines.back(), "Done!");
    }
  }
}

// At the limit the run names what it waited on, each file with the time
// since its last change (a node that crashed shows as a file hours old), the
// first 16 by name; the directory's other entries are no callers: a link is
// not followed, a directory is no semaphore. A planted name's control bytes
// reach the terminal as their glyphs.
TEST_F(BatchMaintenanceTest, WaitIdleNamesTheFilesStillThereAtTheLimit) {
  const std::string sem = dir_.path().string() + "/ra/sem/";
  struct Case {
    const char* why;
    std::function<void()> arrange;
    std::vector<std::string> named;
  } cases[] = {
      {"a crashed node, a caller and a planted name",
       [] {
         WriteFileBytes("ra/sem/RABUSY.2", "");
         SetAge("ra/sem/RABUSY.2", std::chrono::minutes(3) + std::chrono::seconds(20));
         WriteFileBytes("ra/sem/RABUSY.1", "");
         SetAge("ra/sem/RABUSY.1", std::chrono::hours(27) + std::chrono::minutes(5) + std::chrono::seconds(20));
         WriteFileBytes("ra/sem/rabusy.\x1b[2J", "");
         WriteFileBytes("ra/sem/RABUSY", "");
         SetAge("ra/sem/RABUSY", std::chrono::hours(1000));
         WriteFileBytes("ra/sem/USERON.1", "");
         fs::create_symlink("../CONFIG.RA", "ra/sem/RABUSY.7");
         fs::create_directory("ra/sem/RABUSY.8");
       },
       {"  " + sem + "RABUSY, last changed 1000 hour(s) 0 minute(s) ago",
        "  " + sem + "RABUSY.1, last changed 27 hour(s) 5 minute(s) ago",
        "  " + sem + "RABUSY.2, last changed 0 hour(s) 3 minute(s) ago",
        "  " + sem + "rabusy.\u2190[2J, last changed 0 hour(s) 0 minute(s) ago"}},
      {"more files than are named",
       [] {
         for (int node = 119; node >= 100; --node) WriteFileBytes("ra/sem/RABUSY." + std::to_string(node), "");
       },
       [&] {
         std::vector<std::string> named;
         for (int node = 100; node < 116; ++node)
           named.push_back("  " + sem + "RABUSY." + std::to_string(node) + ", last changed 0 hour(s) 0 minute(s) ago");
         named.push_back("  ... and 4 more");
         return named;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ResetSmallBoard();
    c.arrange();
    auto before = Snapshot();

    Outcome run = RunMaint({"--wait-idle=1", "C:\\RA"}, {"TILLKEEP_IDLE_TIMING=20,100"});

    EXPECT_EQ(run.exit_code, 30) << run.err;
    std::vector<std::string> expected = {"Callers still on line after 1 minute(s).  Nothing changed."};
    expected.insert(expected.end(), c.named.begin(), c.named.end());
    expected.push_back(kBusyHint);
    EXPECT_EQ(FromBusyStop(run.lines), expected);
    EXPECT_EQ(Snapshot(), before);
  }
}

// --stale-after passes over a file last changed longer ago than its hours,
// saying so once however often the wait looks, and waits on the others; a
// file that comes to be passed over during the wait (here it is given an old
// time) is said then, and ends the wait.
TEST_F(BatchMaintenanceTest, StaleAfterPassesOverOldSemaphoresOnly) {
  const std::string sem = dir_.path().string() + "/ra/sem/";
  const std::string kWaitLine = "Callers are on line; waiting up to 1 minute(s) for the board to be idle...";
  const std::string kPassOver1 =
      "Passing over " + sem + "RABUSY.1, last changed 27 hour(s) 5 minute(s) ago (--stale-after=24).";
  auto board = [this] {
    ResetSmallBoard();
    WriteFileBytes("ra/sem/RABUSY.1", "");
    SetAge("ra/sem/RABUSY.1", std::chrono::hours(27) + std::chrono::minutes(5) + std::chrono::seconds(20));
    WriteFileBytes("ra/sem/RABUSY.2", "");
    SetAge("ra/sem/RABUSY.2", std::chrono::hours(2) + std::chrono::seconds(20));
  };
  auto count = [](const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
  };

  {
    SCOPED_TRACE("an old file and a caller");
    board();
    auto before = Snapshot();
    Outcome run = RunMaint({"--wait-idle=1", "--stale-after=24", "C:\\RA"}, {"TILLKEEP_IDLE_TIMING=20,100"});
    EXPECT_EQ(run.exit_code, 30) << run.err;
    ASSERT_GE(run.lines.size(), 2u);
    EXPECT_EQ(run.lines[0], kPassOver1);
    EXPECT_EQ(run.lines[1], kWaitLine);
    EXPECT_EQ(count(run.lines, kPassOver1), 1);
    EXPECT_EQ(FromBusyStop(run.lines),
              (std::vector<std::string>{"Callers still on line after 1 minute(s).  Nothing changed.",
                                        "  " + sem + "RABUSY.2, last changed 2 hour(s) 0 minute(s) ago", kBusyHint}));
    EXPECT_EQ(Snapshot(), before);
  }
  {
    SCOPED_TRACE("both older than the hours given");
    board();
    Outcome run = RunMaint({"--wait-idle=1", "--stale-after=2", "C:\\RA"}, {"TILLKEEP_IDLE_TIMING=20,100"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(count(run.lines, kWaitLine), 0);
    EXPECT_EQ(count(run.lines, "Passing over " + sem +
                                   "RABUSY.1, last changed 27 hour(s) 5 minute(s) ago (--stale-after=2)."),
              1);
    EXPECT_EQ(count(run.lines,
                    "Passing over " + sem + "RABUSY.2, last changed 2 hour(s) 0 minute(s) ago (--stale-after=2)."),
              1);
    EXPECT_EQ(run.lines.back(), "Done!");
  }
  {
    SCOPED_TRACE("a caller's file that grows old during the wait");
    board();
    Outcome run = RunMaintWhile({"--wait-idle=1", "--stale-after=24", "C:\\RA"}, {"TILLKEEP_IDLE_TIMING=20,60000"},
                                [&](testing_support::ChildProgram& child) {
                                  const pid_t pid = child.Pid();
                                  EXPECT_TRUE(testing_support::WaitUntil([&] { return testing_support::Sleeping(pid); }));
                                  SetAge("ra/sem/RABUSY.2", std::chrono::hours(25) + std::chrono::seconds(20));
                                });
    EXPECT_EQ(run.exit_code, 0) << run.err;
    ASSERT_GE(run.lines.size(), 3u);
    EXPECT_EQ(run.lines[0], kPassOver1);
    EXPECT_EQ(run.lines[1], kWaitLine);
    EXPECT_EQ(run.lines[2],
              "Passing over " + sem + "RABUSY.2, last changed 25 hour(s) 0 minute(s) ago (--stale-after=24).");
    EXPECT_EQ(count(run.lines, kPassOver1), 1);
    EXPECT_EQ(run.lines.back(), "Done!");
  }
}

// A door given the caller's alias keeps the account under it: the Handle is
// a user's name as well as the Name. A deleted user marked No-kill is kept
// by packers, and so counts as a user under --drop-deleted-users too.
TEST_F(BatchMaintenanceTest, AliasesAndNoKillUsersKeepTheirAccounts) {
  WriteFileBytes("ra/CONFIG.RA", BoardConfig("C:\\RA\\MSGBASE\\"));
  WriteFileBytes("ra/msgbase/USERS.BBS",
                 UserWithHandle("Ann Real", "Annie") + UserWithHandle("Bob Real", "  BIG BOB ") +
                     UserWithHandle("Cy Gone", "Cyclone", 0x01) + UserWithHandle("Di Kept", "Diva", 0x11) +
                     UserWithHandle("Ed NoKill", "", 0x10) + UserWithHandle("Fay", "fay") +
                     UserWithHandle("Hal", "") + UserWithHandle("Ivan", "Ivy"));
  WriteFileBytes("DEPOSIT.CFG", DoorConfig(""));
  struct Case {
    const char* account;
    bool kept, kept_dropping_deleted;
  } cases[] = {
      {"Annie", true, true},
      {"Ann Real", true, true},
      {"big bob", true, true},
      {"Cyclone", true, false},  // a deleted user's alias
      {"Cy Gone", true, false},
      {"Diva", true, true},
      {"Di Kept", true, true},
      {"Ed NoKill", true, true},
      {"FAY", true, true},
      {"Ivy", true, true},
      // The users' blank aliases are no one's: an account of blank name has
      // no user.
      {"", false, false},
      {"Nobody", false, false},
  };
  std::string accounts, kept, kept_dropping_deleted;
  for (const Case& c : cases) {
    std::string account = Account(c.account, 1, 1);
    accounts += account;
    if (c.kept) kept += account;
    if (c.kept_dropping_deleted) kept_dropping_deleted += account;
  }
  struct Mode {
    const char* why;
    std::function<int()> run;
    const std::string& kept;
  } modes[] = {
      {"DIR /MAINT", [&] { return Run("C:\\RA").exit_code; }, kept},
      {"--maint", [&] { return RunMaint({"C:\\RA"}).exit_code; }, kept},
      {"--drop-deleted-users", [&] { return RunMaint({"--drop-deleted-users", "C:\\RA"}).exit_code; },
       kept_dropping_deleted},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.why);
    WriteFileBytes("DEPOSIT.DAT", accounts);
    WriteFileBytes("DEPOSIT.MSG", "");
    EXPECT_EQ(m.run(), 0);
    EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), m.kept);
  }

  // The guard counts the users that have a name: aliases alone are none.
  WriteFileBytes("ra/msgbase/USERS.BBS", UserWithHandle("", "Annie") + UserWithHandle("  ", "Bob"));
  WriteFileBytes("DEPOSIT.DAT", accounts);
  auto before = Snapshot();
  Outcome run = RunMaint({"C:\\RA"});
  EXPECT_EQ(run.exit_code, 20);
  EXPECT_EQ(run.lines, std::vector<std::string>{"USERS.BBS holds no users.  Nothing deleted."});
  EXPECT_EQ(Snapshot(), before);
}

// A board on other software has no CONFIG.RA nor USERS.BBS: the sysop's own
// command lists the users, a name a line, from a file or through a pipe.
// UTF-8 lines become code page 437 as typed text does; a line that is not
// UTF-8 is code page 437 already.
TEST_F(BatchMaintenanceTest, UserListTakesThePlaceOfTheBoardsFiles) {
  fs::remove_all("ra");
  fs::create_directories("list");
  WriteFileBytes("DEPOSIT.CFG", DoorConfig("DEPOSIT.LOG"));
  const std::string ann = Account("Ann", 1, 1), jose = Account("Jos\x82 Pe\xA4" "a", 2, 0),
                    zoe = Account("ZO\x89", 0, 3), cleo = Account("Cleo", 4, 4);
  const std::string accounts = ann + Account("Bert", 1, 1) + jose + zoe + cleo + Account("Ann", 0, 0);
  struct Case {
    const char* why;
    bool piped;
    std::string line_end;
    std::string start;  // before the first line
  } cases[] = {
      {"a file, LF", false, "\n", ""},
      {"a file, CR LF", false, "\r\n", ""},
      {"a file opening with a byte order mark", false, "\r\n", "\xEF\xBB\xBF"},
      {"standard input, LF", true, "\n", ""},
      {"standard input, CR LF", true, "\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string& e = c.line_end;
    // UTF-8 José Peña; code page 437 Zoë (byte 137 is no UTF-8); blanks
    // around a name and blank lines; no line end after the last name.
    std::string list = c.start + "  ann " + e + e + "Jos\u00e9 Pe\u00f1a" + e + "   " + e + "zo\x89" + e +
                       "Someone Else" + e + "Cleo";
    WriteFileBytes("DEPOSIT.DAT", accounts);
    WriteFileBytes("DEPOSIT.MSG", "");
    fs::remove("DEPOSIT.LOG");
    if (!c.piped) WriteFileBytes("list/users.txt", list);

    Outcome run = c.piped ? RunMaint({"--users-from=-"}, {}, list)
                          : RunMaint({"--users-from", "list/users.txt"});

    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.lines, Concat({kRunStart, {"> MAINT: User Deleted: Bert", "> MAINT: User Deleted: Ann"},
                                 kAccountsDone,
                                 {"Deleting transaction records older than 31 days...",
                                  "BANKBOOK.DAT not found.  No transaction records deleted.", "Done!"}}));
    EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), ann + jose + zoe + cleo);
    EXPECT_EQ(ReadFileBytes("DEPOSIT.LOG"), "> MAINT: User Deleted: Bert\r\n> MAINT: User Deleted: Ann\r\n");
    EXPECT_TRUE(std::regex_match(run.summary, std::regex("Summary: accounts kept 4, dropped 2; .*")))
        << run.summary;
  }
}

// A list that cannot be trusted stops the run before anything changes, the
// log and the backups included: a line that is no name, one too long to be
// one, and an empty list (the sysop's command failed) while DEPOSIT.DAT
// holds accounts.
TEST_F(BatchMaintenanceTest, AUserListThatIsNoListChangesNothing) {
  fs::remove_all("ra");
  WriteFileBytes("DEPOSIT.CFG", DoorConfig("DEPOSIT.LOG"));
  WriteFileBytes("DEPOSIT.DAT", Account("Ann", 1, 1) + Account("Bert", 1, 1));
  WriteFileBytes("DEPOSIT.MSG", Message('x', 1));
  const char* kNoUsers = "The user list holds no users.  Nothing deleted.";
  struct Case {
    const char* why;
    std::string list;
    int status;
    std::string line;
  } cases[] = {
      {"a character code page 437 lacks", "Ann\nBert\n\u4e2d\u6587\n", 22,
       "Line 3 of the user list holds U+4E2D, which code page 437 lacks.  Nothing changed."},
      {"one beyond the plane of the code page", "Ann\r\nB\U0001F600rt\r\n", 22,
       "Line 2 of the user list holds U+1F600, which code page 437 lacks.  Nothing changed."},
      {"a line longer than a line is kept", "Ann\n" + std::string(256, 'x') + "\nBert\n", 22,
       "Line 2 of the user list is longer than 255 bytes.  Nothing changed."},
      {"an empty list", "", 20, kNoUsers},
      {"blank lines only", "\n  \r\n\n", 20, kNoUsers},
  };
  for (const Case& c : cases) {
    for (bool piped : {false, true}) {
      SCOPED_TRACE(std::string(c.why) + (piped ? ", piped" : ", a file"));
      WriteFileBytes("users.txt", c.list);
      auto before = Snapshot();

      Outcome run = piped ? RunMaint({"--users-from=-"}, {}, c.list) : RunMaint({"--users-from=users.txt"});

      EXPECT_EQ(run.exit_code, c.status) << run.err;
      EXPECT_EQ(run.lines, std::vector<std::string>{c.line});
      EXPECT_TRUE(std::regex_match(run.summary, std::regex("Summary \\(stopped early, exit status " +
                                                           std::to_string(c.status) + "\\): .*")))
          << run.summary;
      EXPECT_EQ(Snapshot(), before);
    }
  }
  // 255 bytes are a line still.
  WriteFileBytes("users.txt", "Ann\n" + std::string(255, 'x') + "\n");
  EXPECT_EQ(RunMaint({"--users-from=users.txt"}).exit_code, 0);
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), Account("Ann", 1, 1));

  // A list that cannot be read is a run-time error, before any change.
  WriteFileBytes("DEPOSIT.DAT", Account("Ann", 1, 1) + Account("Bert", 1, 1));
  auto before = Snapshot();
  Outcome run = RunMaint({"--users-from=missing.txt"});
  EXPECT_EQ(run.exit_code, common::kFileNotFound);
  EXPECT_EQ(run.err.rfind("Runtime error 2", 0), 0u) << run.err;
  EXPECT_EQ(Snapshot(), before);
  // An empty list beside no accounts drops nothing, and so stops nothing.
  WriteFileBytes("DEPOSIT.DAT", "");
  EXPECT_EQ(RunMaint({"--users-from=-"}, {}, "").exit_code, 0);
}

// The options of --maint work with a user list as with USERS.BBS; the wait
// looks in the semaphore directory given, there being no CONFIG.RA.
TEST_F(BatchMaintenanceTest, MaintOptionsWorkWithAUserList) {
  fs::remove_all("ra");
  fs::create_directories("sem");
  auto write_door = [] {
    WriteFileBytes("DEPOSIT.CFG", DoorConfig("DEPOSIT.LOG"));
    WriteFileBytes("DEPOSIT.DAT", Account("Ann", 1, 1) + Account("Bert", 2, 2));
    WriteFileBytes("DEPOSIT.MSG", Message('k', 0) + Message('x', 1));
    WriteFileBytes("BANKBOOK.DAT", History("03-01-94", 'r') + History("01-01-94", 'o'));
  };
  const std::string kList = "Ann\n";

  write_door();
  auto before = Snapshot();
  Outcome dry = RunMaint({"--dry-run", "--users-from=-"}, {}, kList);
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(std::count(dry.lines.begin(), dry.lines.end(), "> MAINT: Would delete user: Bert"), 1);
  EXPECT_EQ(dry.summary.rfind("Summary (dry run, nothing changed): accounts to keep 1, to drop 1;", 0), 0u)
      << dry.summary;

  Outcome quiet = RunMaint({"--quiet", "--users-from=-"}, {}, kList);
  EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
  EXPECT_TRUE(quiet.lines.empty());
  EXPECT_EQ(quiet.summary.rfind("Summary: accounts kept 1, dropped 1;", 0), 0u) << quiet.summary;
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), Account("Ann", 1, 1));
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT.bak"), before["DEPOSIT.DAT"]);

  for (const char* name : {"DEPOSIT.DAT.bak", "DEPOSIT.MSG.bak", "BANKBOOK.DAT.bak"}) fs::remove(name);
  write_door();
  EXPECT_EQ(RunMaint({"--no-backup", "--users-from=-"}, {}, kList).exit_code, 0);
  for (const char* name : {"DEPOSIT.DAT.bak", "DEPOSIT.MSG.bak", "BANKBOOK.DAT.bak"})
    EXPECT_FALSE(fs::exists(name)) << name;

  // A caller on line to the end of the wait stops the run; an idle board runs.
  write_door();
  WriteFileBytes("sem/RABUSY.3", "");
  before = Snapshot();
  Outcome busy = RunMaint({"--wait-idle=1", "--semaphores=sem", "--users-from=-"},
                          {"TILLKEEP_IDLE_TIMING=20,100"}, kList);
  EXPECT_EQ(busy.exit_code, 30) << busy.err;
  ASSERT_FALSE(busy.lines.empty());
  // A relative directory's files are named by their whole paths.
  EXPECT_EQ(FromBusyStop(busy.lines),
            (std::vector<std::string>{"Callers still on line after 1 minute(s).  Nothing changed.",
                                      "  " + fs::current_path().string() +
                                          "/sem/RABUSY.3, last changed 0 hour(s) 0 minute(s) ago",
                                      kBusyHint}));
  EXPECT_EQ(Snapshot(), before);
  fs::remove("sem/RABUSY.3");
  Outcome idle = RunMaint({"--wait-idle=1", "--semaphores=" + dir_.path().string() + "/sem", "--users-from=-"},
                          {"TILLKEEP_IDLE_TIMING=20,100"}, kList);
  EXPECT_EQ(idle.exit_code, 0) << idle.err;
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), Account("Ann", 1, 1));

  // Beside CONFIG.RA, the directory given is looked in instead of its SemPath.
  fs::create_directories("ra/msgbase");
  fs::create_directories("ra/sem");
  WriteSmallBoard();
  WriteFileBytes("sem/RABUSY.1", "");
  Outcome given = RunMaint({"--wait-idle=1", "--semaphores=sem", "C:\\RA"}, {"TILLKEEP_IDLE_TIMING=20,100"});
  EXPECT_EQ(given.exit_code, 30) << given.err;
}

}  // namespace
}  // namespace batch
