// End-to-end runs of the built tillpost in a scratch directory, on
// byte-exact files.

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/account.h"
#include "common/date.h"
#include "support/accounts_support.h"
#include "support/child_program.h"
#include "support/event_wait.h"
#include "support/process_watch.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;

constexpr std::size_t kSize = door::kAccountRecordSize;

// An account as the door may leave it (every byte that tillpost does not
// own holds something), as the bytes of the file.
std::string Account(const std::string& name, std::int32_t minutes, unsigned seed = 1) {
  return accounts_testing::BytesOf(accounts_testing::DoorAccount(name, minutes, -5, seed));
}

// The same account with its balance changed, and nothing else.
std::string WithBalance(std::string account, std::int32_t minutes) {
  door::AccountRecord record;
  std::memcpy(&record, account.data(), kSize);
  record.TimeBalance.Set(minutes);
  std::memcpy(account.data(), &record, kSize);
  return account;
}

std::int32_t BalanceAt(const std::string& file, std::size_t number) {
  door::AccountRecord record;
  std::memcpy(&record, file.data() + number * kSize, kSize);
  return record.TimeBalance.Get();
}

// What InitNewAccount gives on 5 March 1994, with the posted balance.
std::string NewAccount(const std::string& name, std::int32_t minutes) {
  common::SetTodayForTesting(common::CalendarDate{1994, 3, 5});
  door::AccountRecord record = door::InitNewAccount(name);
  common::SetTodayForTesting(std::nullopt);
  record.TimeBalance.Set(minutes);
  return std::string(reinterpret_cast<const char*>(&record), kSize);
}

RunResult RunTillpost() { return RunProgram(TILLPOST_PATH, {}, {"TILLKEEP_TODAY=1994-03-05"}); }

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// A run that went through: exit 0, nothing on standard error, THEBANK.EXT gone.
void ExpectCompleteRun(const RunResult& result) {
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(fs::exists("THEBANK.EXT"));
  EXPECT_FALSE(fs::exists("thebank.ext"));
}

TEST(TillpostTest, PostsAddsAndRemovesKeepingEveryOtherByte) {
  ScratchDir dir;
  const std::string other = Account("Mary Ann", 7, 2);
  const std::string john = Account("John Smith", 100, 3);
  WriteFileBytes("DEPOSIT.DAT", other + john);
  WriteFileBytes("THEBANK.EXT", "John Smith:30\r\nJOHN SMITH:-45\r\njohn smith:0\r\n");
  RunResult result = RunTillpost();
  ExpectCompleteRun(result);
  EXPECT_EQ(result.out, Lines({
                            "Searching bank files for John Smith",
                            "  30 minute(s) added to John Smith's account.",
                            "Searching bank files for John Smith",
                            "  45 minute(s) removed from John Smith's account.",
                            "Searching bank files for John Smith",
                            "  0 minute(s) added to John Smith's account.",
                            "Done!",
                        }));
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), other + WithBalance(john, 85));
}

TEST(TillpostTest, BalancesWrapInThirtyTwoBits) {
  ScratchDir dir;
  const std::string top = Account("Top", INT32_MAX);
  const std::string bottom = Account("Bottom", INT32_MIN);
  const std::string zero = Account("Zero", 0);
  WriteFileBytes("DEPOSIT.DAT", top + bottom + zero);
  WriteFileBytes("THEBANK.EXT", "Top:1\r\nBottom:-1\r\nZero:-2147483648\r\n");
  RunResult result = RunTillpost();
  ExpectCompleteRun(result);
  EXPECT_EQ(result.out, Lines({
                            "Searching bank files for Top",
                            "  1 minute(s) added to Top's account.",
                            "Searching bank files for Bottom",
                            "  1 minute(s) removed from Bottom's account.",
                            "Searching bank files for Zero",
                            "  2147483648 minute(s) removed from Zero's account.",
                            "Done!",
                        }));
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), WithBalance(top, INT32_MIN) +
                                              WithBalance(bottom, INT32_MAX) +
                                              WithBalance(zero, INT32_MIN));
}

TEST(TillpostTest, CreatesAccountsOverTheTrailingPieceAndFindsThemLater) {
  ScratchDir dir;
  const std::string john = Account("John Smith", 100);
  WriteFileBytes("DEPOSIT.DAT", john + std::string(49, '\x55'));
  WriteFileBytes("THEBANK.EXT", "Mary Ann:15\r\nmary ann:5\r\n");
  RunResult result = RunTillpost();
  ExpectCompleteRun(result);
  EXPECT_EQ(result.out, Lines({
                            "Searching bank files for Mary Ann",
                            "Account not found... New account created for Mary Ann",
                            "  15 minute(s) added to Mary Ann's account.",
                            "Searching bank files for Mary Ann",
                            "  5 minute(s) added to Mary Ann's account.",
                            "Done!",
                        }));
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), john + NewAccount("Mary Ann", 20));
}

TEST(TillpostTest, MatchingByThePostingRule) {
  ScratchDir dir;
  const std::string first = Account("JOHN SMITH", 1, 1);
  const std::string second = Account("John Smith", 2, 2);
  // The bytes past the name's length spell a longer name; they do not count.
  std::string tail = Account("Sysop Of The Board", 3, 3);
  tail[0] = 5;
  WriteFileBytes("DEPOSIT.DAT", first + second + tail);
  const std::string long_name(40, 'x');
  WriteFileBytes("THEBANK.EXT",
                 "john smith:10\r\n"        // the first in file order wins
                 "John Smith :20\r\n"       // a blank before the colon is part of the name
                 "John  Smith:30\r\n"       // so are inner blanks
                 "SYSOP:40\r\n" +
                     long_name + ":50\r\n" +  // cut to 35
                     long_name.substr(0, 35) + "yy:60\r\n");
  RunResult result = RunTillpost();
  ExpectCompleteRun(result);
  const std::string cut = "X" + std::string(34, 'x');
  EXPECT_EQ(result.out, Lines({
                            "Searching bank files for John Smith",
                            "  10 minute(s) added to John Smith's account.",
                            "Searching bank files for John Smith ",
                            "Account not found... New account created for John Smith ",
                            "  20 minute(s) added to John Smith 's account.",
                            "Searching bank files for John  Smith",
                            "Account not found... New account created for John  Smith",
                            "  30 minute(s) added to John  Smith's account.",
                            "Searching bank files for Sysop",
                            "  40 minute(s) added to Sysop's account.",
                            "Searching bank files for " + cut,
                            "Account not found... New account created for " + cut,
                            "  50 minute(s) added to " + cut + "'s account.",
                            "Searching bank files for " + cut,
                            "  60 minute(s) added to " + cut + "'s account.",
                            "Done!",
                        }));
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), WithBalance(first, 11) + second + WithBalance(tail, 43) +
                                              NewAccount("John Smith ", 20) +
                                              NewAccount("John  Smith", 30) +
                                              NewAccount(cut, 110));
}

// The line rules and the amounts have their tables with the text reader and
// the posting line; one run shows that they reach the accounts: every kind
// of line end, an amount in hexadecimal, and a Ctrl-Z that ends the file.
TEST(TillpostTest, LineEndsAmountsAndCtrlZReachTheAccounts) {
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", Account("A", 0) + Account("B", 0) + Account("C", 0) + Account("D", 0));
  WriteFileBytes("THEBANK.EXT", "A:1\r\nB:$1E\rC:3\nD:4\x1a\r\nA:9\r\n");
  RunResult result = RunTillpost();
  ExpectCompleteRun(result);
  std::string file = ReadFileBytes("DEPOSIT.DAT");
  ASSERT_EQ(file.size(), 4 * kSize) << "no posting may be applied to an extra account";
  const std::int32_t balances[] = {1, 30, 3, 4};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(BalanceAt(file, i), balances[i]) << i;
}

TEST(TillpostTest, OnlyTheFirst255CharactersOfALineAreRead) {
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", Account("A", 0));
  // The number stands past character 255 and is not read; the next line is.
  WriteFileBytes("THEBANK.EXT", "A:" + std::string(253, ' ') + "99\r\nA:1\r\n");
  RunResult result = RunTillpost();
  ExpectCompleteRun(result);
  EXPECT_EQ(BalanceAt(ReadFileBytes("DEPOSIT.DAT"), 0), 1);
}

// Whatever bytes THEBANK.EXT and DEPOSIT.DAT hold, the run ends normally
// and leaves whole records: damaged length bytes read as the capacity, any
// byte may stand in a name, a line of any length is cut.
TEST(TillpostTest, AnyBytesInTheInputsEndTheRunNormally) {
  std::string damaged = Account("Ann", 1);
  damaged[0] = '\xff';  // a name length past its 35 characters
  const std::string junk(kSize, '\xff');
  struct Case {
    const char* what;
    std::string deposit, postings;
  } cases[] = {
      {"NUL bytes", damaged, std::string("\0\0:5\r\nA\0b:1\r\n", 13)},
      {"high bytes", junk, "\xff\xfe:1\r\n\x80:\x81\r\n"},
      {"a long line without an end", damaged + junk, std::string(100000, 'q') + ":1"},
      {"line ends and marks only", junk + std::string(150, '\0'), "\r\r\n\n\x1a\x1a"},
      {"a huge number", "", std::string(35, 'z') + ":" + std::string(300, '9') + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFileBytes("DEPOSIT.DAT", c.deposit);
    WriteFileBytes("THEBANK.EXT", c.postings);
    RunResult result = RunTillpost();
    ExpectCompleteRun(result);
    EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT").size() % kSize, c.deposit.size() % kSize);
    EXPECT_FALSE(fs::exists("THEBANK.WRK"));
    EXPECT_FALSE(fs::exists("DEPOSIT.JNL"));
  }
}

// No DEPOSIT.DAT is a failure a script or the path unit must see (status
// 14); no THEBANK.EXT is only a night without postings (status 0).
TEST(TillpostTest, MissingFilesTouchNothing) {
  struct Case {
    const char* name;
    bool deposit, postings;
    const char* message;
    int exit_code;
  } cases[] = {
      {"no accounts", false, true, "ERROR.  DEPOSIT.DAT was not found in the current directory.", 14},
      {"no postings", true, false, "ERROR. THEBANK.EXT was not found in the current directory.", 0},
      {"neither", false, false, "ERROR.  DEPOSIT.DAT was not found in the current directory.", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (c.deposit) WriteFileBytes("DEPOSIT.DAT", Account("A", 0));
    if (c.postings) WriteFileBytes("THEBANK.EXT", "A:1\r\n");
    RunResult result = RunTillpost();
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, std::string(c.message) + "\n");
    if (c.deposit) {
      EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), Account("A", 0));
    }
    if (c.postings) {
      EXPECT_EQ(ReadFileBytes("THEBANK.EXT"), "A:1\r\n");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()),
              int{c.deposit} + int{c.postings});
  }
  // A directory of that name is no file.
  ScratchDir dir;
  fs::create_directory("DEPOSIT.DAT");
  WriteFileBytes("THEBANK.EXT", "A:1\r\n");
  RunResult result = RunTillpost();
  EXPECT_EQ(result.exit_code, 14);
  EXPECT_EQ(result.out, "ERROR.  DEPOSIT.DAT was not found in the current directory.\n");
  EXPECT_EQ(ReadFileBytes("THEBANK.EXT"), "A:1\r\n");
}

TEST(TillpostTest, FileNamesInAnyCase) {
  ScratchDir dir;
  WriteFileBytes("deposit.dat", Account("A", 0));
  WriteFileBytes("TheBank.Ext", "a:5\r\n");
  RunResult result = RunTillpost();
  ExpectCompleteRun(result);
  EXPECT_FALSE(fs::exists("TheBank.Ext"));
  EXPECT_FALSE(fs::exists("DEPOSIT.DAT"));
  EXPECT_EQ(ReadFileBytes("deposit.dat"), WithBalance(Account("A", 0), 5));
}

TEST(TillpostTest, LinesWithoutANameGoToTheBadFile) {
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", Account("A", 0));
  WriteFileBytes("THEBANK.BAD", "old\r\n");
  WriteFileBytes("THEBANK.EXT",
                 "A:1\r\n"
                 "\r\n"            // 2: blank, skipped without a word
                 "   \r\n"         // 3: blanks only, the same
                 "no colon 5\r\n"  // 4
                 ":5\r\n"          // 5
                 "   : 7 \r\n"     // 6: nothing before the colon once trimmed
                 "A:2\n");
  RunResult result = RunTillpost();
  ExpectCompleteRun(result);
  EXPECT_EQ(result.out, Lines({
                            "Searching bank files for A",
                            "  1 minute(s) added to A's account.",
                            "Line 4 skipped: no account name.",
                            "Line 5 skipped: no account name.",
                            "Line 6 skipped: no account name.",
                            "Searching bank files for A",
                            "  2 minute(s) added to A's account.",
                            "Done!",
                        }));
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), WithBalance(Account("A", 0), 3));
  EXPECT_EQ(ReadFileBytes("THEBANK.BAD"), "old\r\nno colon 5\r\n:5\r\n   : 7 \r\n");
}

TEST(TillpostTest, ControlBytesInANameReachTheConsoleAsGlyphs) {
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", "");
  WriteFileBytes("THEBANK.EXT", "evil\x1b[2J\x07\x08\x7f\x9b" "x:5\r\n");
  RunResult result = RunTillpost();
  ExpectCompleteRun(result);
  // ESC, BEL, BS and DEL as their code page 437 pictures, byte 155 as its
  // letter: nothing a terminal would obey.
  const std::string shown = "Evil\u2190[2j\u2022\u25d8\u2302\u00a2x";
  EXPECT_EQ(result.out, Lines({
                            "Searching bank files for " + shown,
                            "Account not found... New account created for " + shown,
                            "  5 minute(s) added to " + shown + "'s account.",
                            "Done!",
                        }));
  for (char c : result.out) EXPECT_FALSE((c >= 0 && c < 32 && c != '\n') || c == 127) << int{c};
  // The file keeps the raw bytes.
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), NewAccount("Evil\x1b[2j\x07\x08\x7f\x9b" "x", 5));
}

// Run as root from cron in the door user's directory, under a careless umask:
// tillpost works as that user, so what it makes is that user's, and nothing
// it makes is writable by others; the account file keeps its rights.
TEST(TillpostTest, AsRootInTheDoorUsersDirectoryItWorksAsThatUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", Account("Ann Archer", 10));
  WriteFileBytes("THEBANK.EXT", "Ann Archer:5\r\n:7\r\n");
  for (const char* path : {".", "DEPOSIT.DAT", "THEBANK.EXT"}) ASSERT_EQ(chown(path, 65534, 65534), 0);
  ASSERT_EQ(chmod("DEPOSIT.DAT", 0640), 0);
  const mode_t umask_before = umask(0);
  RunResult r = RunProgram(TILLPOST_PATH);
  umask(umask_before);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(BalanceAt(ReadFileBytes("DEPOSIT.DAT"), 0), 15);
  for (const auto& entry : fs::directory_iterator(".")) {
    struct stat st;
    ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(st.st_uid, 65534u) << name;
    EXPECT_EQ(st.st_gid, 65534u) << name;
    EXPECT_EQ(st.st_mode & S_IWOTH, 0u) << name;
  }
  struct stat st;
  ASSERT_EQ(stat("DEPOSIT.DAT", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(fs::exists("THEBANK.BAD"));
  EXPECT_TRUE(fs::exists("DEPOSIT.LCK"));
}

TEST(TillpostTest, AFailedFileOperationIsARuntimeError) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes through any mode";
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", Account("A", 0));
  WriteFileBytes("THEBANK.EXT", "A:1\r\n");
  ASSERT_EQ(chmod("DEPOSIT.DAT", 0444), 0);
  RunResult result = RunTillpost();
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_EQ(result.err, "Runtime error 5: access denied: DEPOSIT.DAT\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadFileBytes("THEBANK.EXT"), "A:1\r\n");
}

// Root opens a read-only file for writing, but no one writes a directory.
// A failure stops the run before any account has changed; the claimed lines
// wait in THEBANK.WRK, and the next run applies every one of them once.
TEST(TillpostTest, AFailureStopsTheRunAndKeepsThePostings) {
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", Account("A", 0));
  WriteFileBytes("THEBANK.EXT", "A:1\r\nno name\r\nA:2\r\n");
  fs::create_directory("THEBANK.BAD");
  RunResult result = RunTillpost();
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_EQ(result.err, "Runtime error 5: access denied (Is a directory): THEBANK.BAD\n");
  EXPECT_EQ(result.out, Lines({
                            "Searching bank files for A",
                            "  1 minute(s) added to A's account.",
                            "Line 2 skipped: no account name.",
                        }));
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), Account("A", 0));
  EXPECT_FALSE(fs::exists("THEBANK.EXT"));
  EXPECT_EQ(ReadFileBytes("THEBANK.WRK"), "A:1\r\nno name\r\nA:2\r\n");

  fs::remove("THEBANK.BAD");
  result = RunTillpost();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(BalanceAt(ReadFileBytes("DEPOSIT.DAT"), 0), 3);
  EXPECT_FALSE(fs::exists("THEBANK.WRK"));
  EXPECT_FALSE(fs::exists("DEPOSIT.JNL"));
}

// Out of memory is DOS's heap overflow, reported like any run-time error,
// never an abort: here a million new names under a 96 MB address space.
TEST(TillpostTest, OutOfMemoryIsARuntimeErrorThatChangesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit gives";
#endif
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", Account("A", 0));
  std::string postings;
  for (int i = 0; i < 1000000; ++i) postings += "N" + std::to_string(i) + ":1\r\n";
  WriteFileBytes("THEBANK.EXT", postings);
  std::string command = std::string("ulimit -v 98304 && exec '") + TILLPOST_PATH + "' >/dev/null";
  RunResult result = RunProgram("/bin/sh", {"-c", command});
  EXPECT_EQ(result.exit_code, 203);
  EXPECT_EQ(result.err, "Runtime error 203: heap overflow\n");
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), Account("A", 0));
  EXPECT_EQ(ReadFileBytes("THEBANK.WRK"), postings);
  EXPECT_FALSE(fs::exists("DEPOSIT.JNL"));
}

TEST(TillpostTest, AFailedConsoleWriteIsARuntimeError) {
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", Account("A", 0));
  WriteFileBytes("THEBANK.EXT", "A:1\r\n");
  // /dev/full takes no byte: every write fails with "no space".
  std::string command = std::string("exec '") + TILLPOST_PATH + "' >/dev/full";
  RunResult result = RunProgram("/bin/sh", {"-c", command});
  EXPECT_EQ(result.exit_code, 101);
  EXPECT_EQ(result.err.rfind("Runtime error 101: disk write error", 0), 0u) << result.err;
  // Noticed before any account changed; the claimed lines wait for the next run.
  EXPECT_EQ(ReadFileBytes("THEBANK.WRK"), "A:1\r\n");
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), Account("A", 0));
}

}  // namespace

// A program that opened THEBANK.EXT before the run claimed it and writes its
// line only while the run is finishing: the line is handed back for the next
// run, not erased with the work file, whatever the file ended with.
TEST(TillpostTest, ALineWrittenLateThroughAnEarlierOpenIsKeptForTheNextRun) {
  for (std::string ending : {"", "\x1a", "\x1a junk behind the mark\r\n"}) {
    SCOPED_TRACE(ending);
    ScratchDir dir;
    const std::string john = Account("John Smith", 100, 3);
    WriteFileBytes("DEPOSIT.DAT", john);
    WriteFileBytes("THEBANK.EXT", "John Smith:30\r\n" + ending);
    const int door = open("THEBANK.EXT", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(door, 0);
    testing_support::ChildProgram run(TILLPOST_PATH, {}, {"TILLKEEP_TODAY=1994-03-05"});
    // Written once the run sleeps in its wait for the work file's other
    // openers (its first sleep: nothing else holds it up): it has claimed and
    // read the file by then, so the line can only come back as a late one.
    const pid_t pid = run.Pid();
    EXPECT_TRUE(testing_support::WaitUntil([pid] { return testing_support::Sleeping(pid); }));
    EXPECT_TRUE(fs::exists("THEBANK.WRK"));
    EXPECT_EQ(write(door, "John Smith:5\r\n", 14), 14);
    close(door);
    const RunResult first = run.Finish();
    EXPECT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(BalanceAt(ReadFileBytes("DEPOSIT.DAT"), 0), 130);
    EXPECT_EQ(ReadFileBytes("THEBANK.EXT"), "John Smith:5\r\n");

    ExpectCompleteRun(RunTillpost());
    EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), WithBalance(john, 135));
    EXPECT_FALSE(fs::exists("THEBANK.WRK"));
  }
}
