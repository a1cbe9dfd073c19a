// "tillkeep --check": one small board per finding against a clean one, the
// json read back by a parser, the dates it takes for MM-DD-YY, and that it
// only reads, also files it may not write and a planted huge DEPOSIT.DAT.

#include "tillkeep/board_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "door/config_file.h"
#include "door/limits_file.h"
#include "door/writer_lock.h"
#include "support/accounts_support.h"
#include "support/board_support.h"
#include "support/test_support.h"

namespace tillkeep {
namespace {

namespace fs = std::filesystem;
using accounts_testing::DoorAccount;
using testing_support::ReadFileBytes;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;
using nlohmann::json;

// An account with a balance and four good dates: nothing to report.
door::AccountRecord GoodAccount(std::string_view name, unsigned seed = 0) {
  door::AccountRecord account = DoorAccount(name, 60, 100, seed);
  account.LastTimeWithdraw.Set("01-03-93");
  return account;
}

// The report as its logical lines: a line broken to fit 80 columns goes on
// indented by two blanks.
std::string Unwrapped(std::string out) {
  for (std::size_t at; (at = out.find("\n  ")) != std::string::npos;) out.replace(at, 3, " ");
  return out;
}

std::size_t WidestLine(const std::string& utf8) {
  std::size_t widest = 0, width = 0;
  for (unsigned char c : utf8) {
    if (c == '\n') widest = std::max(widest, width), width = 0;
    else if ((c & 0xC0) != 0x80) ++width;
  }
  return std::max(widest, width);
}

// A clean board: users for every account, a DEPOSIT.CFG of 304 bytes, one
// limit record.
class BoardCheckTest : public ::testing::Test {
 protected:
  BoardCheckTest() {
    testing_support::WriteBoardFiles({"John Smith", "Mary Smithers", "Sysop"});
    accounts_ = {GoodAccount("John Smith"), GoodAccount("Mary Smithers", 1), GoodAccount("Sysop", 2)};
    WriteAccounts();
    WriteFileBytes(door::kLimitsFileName, std::string(door::kLimitRecordSize, '\0'));
  }

  void WriteAccounts() { accounts_testing::WriteAccounts(accounts_); }

  RunResult Check(std::vector<std::string> args = {"."}) {
    args.insert(args.begin(), "--check");
    return RunProgram(TILLKEEP_PATH, args);
  }
  json CheckJson(std::vector<std::string> args = {"."}) {
    args.insert(args.begin(), "--format=json");
    RunResult run = Check(args);
    EXPECT_EQ(run.err, "");
    return json::parse(run.out);
  }

  ScratchDir dir_;
  std::vector<door::AccountRecord> accounts_;
};

TEST_F(BoardCheckTest, ACleanBoardIsStatusZero) {
  RunResult run = Check();
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.out,
            "DEPOSIT.DAT: 3 accounts (records are numbered from 0).\n"
            "Nothing found.\n");
  json report = CheckJson();
  EXPECT_EQ(report["findings"], 0);
  EXPECT_EQ(report["accounts"], 3);
  EXPECT_EQ(report["nightly_run"], json::parse(R"({"users_read": true, "stop": null, "dropped": 0})"));
  EXPECT_EQ(report["limit_records"], 1);
  EXPECT_EQ(report["config_bytes"], 304);
  EXPECT_EQ(report["pending_files"], json::array());
}

// Each board differs from the clean one in one thing; the check finds that
// one thing, in its json field and its text line, and ends with status 1.
TEST_F(BoardCheckTest, EachFindingOnItsOwn) {
  using Accounts = std::vector<door::AccountRecord>;
  const std::function<void(Accounts&)> same_accounts = [](Accounts&) {};
  const std::function<void()> same_files = [] {};
  struct Case {
    const char* what;
    std::function<void(Accounts&)> accounts;  // before DEPOSIT.DAT is written
    std::function<void()> files;              // after
    std::vector<std::string> args;
    const char* field;
    const char* expected;  // json
    const char* line;      // in the text report
  } cases[] = {
      {"a trailing piece", same_accounts,
       [] { WriteFileBytes("DEPOSIT.DAT", ReadFileBytes("DEPOSIT.DAT") + std::string(150, 'x')); }, {"."}, "trailing_bytes", "150",
       "DEPOSIT.DAT ends in a piece of 150 bytes, shorter than a record: it is no account."},
      {"a name length byte over 35", [](Accounts& a) { a[1].Name.length = 36; }, same_files,
       // Its name is read as 35 characters and some of the bytes behind,
       // whose key no user has: without DIR that drop is not counted.
       {}, "long_names",
       R"({"count": 1, "records": [1]})", "DEPOSIT.DAT: 1 name has a length byte over 35: record 1."},
      // The name key is blind to the case of "a" to "z", as tillpost's.
      {"a second account of a name", [](Accounts& a) { a.push_back(GoodAccount("JOHN smith", 3)); }, same_files,
       {"."},
       "second_accounts", R"({"count": 1, "records": [{"record": 3, "first_record": 0, "name": "JOHN smith"}]})",
       "the door and tillpost see the earlier only: record 3 \"JOHN smith\" (first: record 0)."},
      {"a date not MM-DD-YY", [](Accounts& a) { a[2].LastKByteWithdraw.Set("1-5-93"); }, same_files,
       {"."}, "bad_dates",
       R"({"count": 1, "records": [2]})", "DEPOSIT.DAT: 1 account has a date that is not MM-DD-YY: record 2."},
      {"DEPOSIT.SEC past 100", same_accounts,
       [] { WriteFileBytes(door::kLimitsFileName, std::string(101 * door::kLimitRecordSize, '\0')); },
       {"."}, "limit_records_past_editor", "1",
       "DEPOSIT.SEC holds 101 records, 1 past the 100 that the editor shows."},
      {"DEPOSIT.CFG short", same_accounts,
       [] { WriteFileBytes("DEPOSIT.CFG", ReadFileBytes("DEPOSIT.CFG").substr(0, 303)); }, {"."},
       "config_bytes", "303", "DEPOSIT.CFG is 303 bytes, not 304."},
      {"DEPOSIT.CFG long", same_accounts, [] { WriteFileBytes("DEPOSIT.CFG", ReadFileBytes("DEPOSIT.CFG") + "x"); },
       {"."}, "config_bytes", "305", "DEPOSIT.CFG is 305 bytes, not 304."},
      {"DEPOSIT.CFG missing", same_accounts, [] { fs::remove("DEPOSIT.CFG"); }, {"."}, "config_bytes", "null",
       "DEPOSIT.CFG is missing."},
      {"a journal", same_accounts, [] { WriteFileBytes("DEPOSIT.JNL", "j"); }, {"."}, "pending_files",
       R"(["DEPOSIT.JNL"])", "DEPOSIT.JNL is there: a posting run stopped after its journal"},
      // Found without regard to case, named as the tools spell it.
      {"a journal being written", same_accounts, [] { WriteFileBytes("deposit.jn$", ""); }, {"."}, "pending_files",
       R"(["DEPOSIT.JN$"])", "DEPOSIT.JN$ is there: a posting run stopped while it wrote its journal"},
      {"a work file", same_accounts, [] { WriteFileBytes("THEBANK.WRK", "Sysop:5\r\n"); }, {"."}, "pending_files",
       R"(["THEBANK.WRK"])", "THEBANK.WRK is there: postings a run claimed and did not finish"},
      {"an account without a user", [](Accounts& a) { a.push_back(GoodAccount("Gone Away")); }, same_files, {"."},
       "nightly_run", R"({"users_read": true, "stop": null, "dropped": 1})",
       "The nightly run would drop 1 account (0 holding nothing)."},
      {"an empty account", [](Accounts& a) { a[0].TimeBalance.Set(0), a[0].KByteBalance.Set(0); },
       same_files, {"."},
       "nightly_run", R"({"users_read": true, "stop": null, "dropped": 1})",
       "The nightly run would drop 1 account (1 holding nothing)."},
      // Without DIR or RA only the accounts that hold nothing are counted.
      {"an empty account, users not read",
       [](Accounts& a) {
         a[0].TimeBalance.Set(0), a[0].KByteBalance.Set(0);
         a.push_back(GoodAccount("Gone Away"));
       },
       same_files, {}, "nightly_run", R"({"users_read": false, "stop": null, "dropped": 1})",
       "The nightly run would drop 1 account holding nothing; the board's users were not read (give DIR, or "
       "set RA)."},
      {"no CONFIG.RA", same_accounts, same_files, {"elsewhere"}, "nightly_run",
       R"({"users_read": false, "stop": {"status": 11, "reason": "CONFIG.RA is not in the board's directory"},
           "dropped": 0})",
       "The nightly run would stop before the accounts (exit status 11): CONFIG.RA is not in the board's "
       "directory."},
      {"a USERS.BBS without users", same_accounts, [] { WriteFileBytes("USERS.BBS", ""); }, {"."}, "nightly_run",
       R"({"users_read": false, "stop": {"status": 20, "reason": "USERS.BBS holds no users"}, "dropped": 0})",
       "(exit status 20): USERS.BBS holds no users."},
  };
  const json clean = CheckJson();
  const std::vector<door::AccountRecord> clean_accounts = accounts_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    testing_support::WriteBoardFiles({"John Smith", "Mary Smithers", "Sysop"});
    WriteFileBytes(door::kLimitsFileName, std::string(door::kLimitRecordSize, '\0'));
    accounts_ = clean_accounts;
    c.accounts(accounts_);
    WriteAccounts();
    c.files();

    RunResult text = Check(c.args);
    EXPECT_EQ(text.exit_code, 1) << text.err;
    EXPECT_NE(Unwrapped(text.out).find(c.line), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Found 1 kind of trouble.\n"), std::string::npos) << text.out;
    EXPECT_LE(WidestLine(text.out), 79u) << text.out;

    std::vector<std::string> json_args = c.args;
    json_args.insert(json_args.begin(), "--format=json");
    RunResult run = Check(json_args);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    json report = json::parse(run.out);
    EXPECT_EQ(report["findings"], 1);
    EXPECT_EQ(report[c.field], json::parse(c.expected));
    // Nothing else differs from the clean board but the counts it implies.
    for (const char* other : {"trailing_bytes", "long_names", "second_accounts", "bad_dates",
                              "limit_records_past_editor", "config_bytes", "pending_files"})
      if (std::string(other) != c.field) EXPECT_EQ(report[other], clean[other]) << other;
  }
}

TEST_F(BoardCheckTest, EveryFindingAtOnceAndTheListedRecordsAreCapped) {
  for (int i = 0; i < 25; ++i) {
    door::AccountRecord account = GoodAccount("Sysop", static_cast<unsigned>(i));
    account.LastTimeDeposit.Set("");
    accounts_.push_back(account);
  }
  WriteAccounts();
  WriteFileBytes("DEPOSIT.DAT", ReadFileBytes("DEPOSIT.DAT") + "x");
  WriteFileBytes("THEBANK.WRK", "");
  WriteFileBytes("DEPOSIT.JNL", "");
  RunResult run = Check();
  EXPECT_EQ(run.exit_code, 1);
  const std::string report_text = Unwrapped(run.out);
  EXPECT_NE(report_text.find("not MM-DD-YY: records 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, "
                             "20, 21, 22, and 5 more.\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(report_text.find("record 22 \"Sysop\" (first: record 2); and 5 more.\n"), std::string::npos)
      << run.out;
  // Broken between the listed records only, each line within 80 columns.
  EXPECT_LE(WidestLine(run.out), 79u) << run.out;
  EXPECT_NE(run.out.find("\n  record 5 \"Sysop\" (first: record 2);"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Found 5 kinds of trouble.\n"), std::string::npos) << run.out;

  json report = CheckJson();
  EXPECT_EQ(report["findings"], 5);
  EXPECT_EQ(report["bad_dates"]["count"], 25);
  EXPECT_EQ(report["bad_dates"]["records"].size(), RecordList::kShown);
  EXPECT_EQ(report["second_accounts"]["count"], 25);
  EXPECT_EQ(report["second_accounts"]["records"].size(), RecordList::kShown);
  EXPECT_EQ(report["second_accounts"]["records"][19]["record"], 22);
  EXPECT_EQ(report["second_accounts"]["records"][19]["first_record"], 2);
}

// A name's bytes come out as glyphs, and a quote or a backslash still
// parses, in both reports.
TEST_F(BoardCheckTest, NamesComeOutAsGlyphs) {
  const std::string odd = "Jos\x82 \"Q\" back\\slash \x01\x1b[2J";
  accounts_.push_back(GoodAccount(odd));
  accounts_.push_back(GoodAccount(odd, 1));
  WriteAccounts();
  const std::string glyphs = "Jos\u00e9 \"Q\" back\\slash \u263A\u2190[2J";
  EXPECT_EQ(CheckJson()["second_accounts"]["records"][0]["name"], glyphs);
  RunResult run = Check();
  EXPECT_NE(Unwrapped(run.out).find("record 4 \"" + glyphs + "\" (first: record 3)"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
}

TEST_F(BoardCheckTest, RaStandsForDirAndDeletedUsersAsTheNightlyRunCountsThem) {
  std::string users = ReadFileBytes("USERS.BBS");
  users[434] = 1;  // John Smith is marked deleted
  WriteFileBytes("USERS.BBS", users);
  EXPECT_EQ(CheckJson()["nightly_run"]["dropped"], 0);
  EXPECT_EQ(CheckJson({".", "--drop-deleted-users"})["nightly_run"]["dropped"], 1);
  RunResult run = RunProgram(TILLKEEP_PATH, {"--check", "--drop-deleted-users"}, {"RA=" + dir_.path().string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(Unwrapped(run.out).find("The nightly run would drop 1 account (0 holding nothing).\n"),
            std::string::npos)
      << run.out;
}

// A board file the nightly run would not find is named with the host path
// tried, as the run names it; the note is broken to fit like every line.
TEST_F(BoardCheckTest, ABoardFileNotFoundGetsTheHostPathTried) {
  const std::string here = fs::current_path().string();
  fs::create_directories("dos");
  struct Case {
    const char* what;
    std::string directory;
    std::string line;
  } cases[] = {
      {"CONFIG.RA through a drive letter", "C:\\RA",
       "(exit status 11): CONFIG.RA is not in the board's directory. Host path tried: " + here + "/dos/RA/CONFIG.RA (C: is TILLKEEP_DRIVE_C=" + here + "/dos)\n"},
      {"USERS.BBS in the message base path", ".",
       "(exit status 12): USERS.BBS is not in the message base path. Host path tried: " + here + "/USERS.BBS\n"},
  };
  fs::rename("USERS.BBS", "USERS.OLD");
  for (const Case& c : cases) {
    RunResult run = RunProgram(TILLKEEP_PATH, {"--check", c.directory}, {"TILLKEEP_DRIVE_C=" + here + "/dos"});
    EXPECT_EQ(run.exit_code, 1) << c.what;
    // On a line of its own after the stop's (which Unwrapped joins).
    EXPECT_NE(Unwrapped(run.out).find(c.line), std::string::npos) << c.what << "\n" << run.out;
    EXPECT_NE(run.out.find(".\n  Host path tried: "), std::string::npos) << run.out;
    EXPECT_LE(WidestLine(run.out), 79u) << run.out;
  }
}

// The dates TodayText could have written, and no other.
TEST(BoardCheckDatesTest, OnlyMonthDayYearCounts) {
  ScratchDir dir;
  struct Case {
    std::string date;
    std::uint8_t length;  // the length byte, when it is not the text's
    bool good;
  } cases[] = {
      {"03-05-94", 8, true},  {"12-31-99", 8, true},  {"01-01-00", 8, true},  {"02-29-96", 8, true},
      {"02-29-00", 8, true},  {"02-28-95", 8, true},  {"02-29-95", 8, false}, {"02-30-96", 8, false},
      {"04-31-94", 8, false}, {"13-01-94", 8, false}, {"00-10-94", 8, false}, {"10-00-94", 8, false},
      {"1-3-93", 6, false},   {"01/02/93", 8, false}, {"01-02-9x", 8, false}, {" 1-02-93", 8, false},
      {"", 0, false},         {"03-05-94", 7, false}, {"03-05-94", 9, false}, {"03-05-94", 255, false},
  };
  std::vector<door::AccountRecord> accounts;
  std::vector<std::int32_t> bad;
  for (const Case& c : cases) {
    door::AccountRecord account = GoodAccount("Sysop");
    account.LastKByteDeposit.Set(c.date);
    account.LastKByteDeposit.length = c.length;
    if (!c.good) bad.push_back(static_cast<std::int32_t>(accounts.size()));
    accounts.push_back(account);
  }
  accounts_testing::WriteAccounts(accounts);
  const BoardReport report = CheckBoard({});
  EXPECT_EQ(report.bad_dates.shown, bad);
  EXPECT_EQ(report.bad_dates.count, static_cast<std::int64_t>(bad.size()));
}

struct FileState {
  std::string bytes;
  std::int64_t mtime_ns = 0;
  unsigned mode = 0;
  friend bool operator==(const FileState&, const FileState&) = default;
};

std::map<std::string, FileState> DirectoryState(const fs::path& dir) {
  std::map<std::string, FileState> state;
  for (const auto& entry : fs::directory_iterator(dir)) {
    struct stat st {};
    EXPECT_EQ(lstat(entry.path().c_str(), &st), 0);
    state[entry.path().filename().string()] = {ReadFileBytes(entry.path()),
                                               st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                                               static_cast<unsigned>(st.st_mode)};
  }
  return state;
}

// Nothing is written, made or locked: files the sysop may only read are
// checked, each keeps its bytes and its time, a writer holding the lock does
// not hold the check up. The tests run as root, who may write anything, so
// the bytes and times are what shows it.
TEST_F(BoardCheckTest, OnlyReads) {
  // Taken before the journal is planted, which it would finish.
  door::WriterLock lock;
  accounts_.push_back(GoodAccount("Gone Away"));
  WriteAccounts();
  WriteFileBytes("DEPOSIT.DAT", ReadFileBytes("DEPOSIT.DAT") + "tail");
  WriteFileBytes("DEPOSIT.JNL", "junk");
  WriteFileBytes("THEBANK.WRK", "Sysop:5\r\n");
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto before = DirectoryState(dir_.path());

  // A wait for the lock would end in run-time error 33, not in a report.
  RunResult run = Check();
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Found 4 kinds of trouble."), std::string::npos) << run.out;
  EXPECT_EQ(DirectoryState(dir_.path()), before);

  // A user who may only read the files checks them too.
  if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0) {
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    RunResult as_nobody = RunProgram("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                          TILLKEEP_PATH, "--check", "--format=json", "."});
    EXPECT_EQ(as_nobody.exit_code, 1) << as_nobody.err;
    EXPECT_EQ(json::parse(as_nobody.out)["findings"], 4);
    EXPECT_EQ(DirectoryState(dir_.path()), before);
  }
}

TEST_F(BoardCheckTest, AMissingAccountFileIsAClearErrorWithItsOwnStatus) {
  fs::remove("DEPOSIT.DAT");
  const auto before = DirectoryState(dir_.path());
  RunResult run = Check();
  EXPECT_EQ(run.exit_code, 14);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tillkeep: DEPOSIT.DAT not found in the current directory\n");
  EXPECT_EQ(DirectoryState(dir_.path()), before);
}

// A planted DEPOSIT.DAT of four million accounts of one name, with a piece
// behind them, is checked under a 96 MB address space: only what the report
// needs is kept.
TEST(BoardCheckMemoryTest, AHugeFileOfOneNameIsCheckedInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit gives";
#endif
  ScratchDir dir;
  constexpr std::int64_t kAccounts = 4000000;
  WriteFileBytes("DEPOSIT.DAT", "");
  fs::resize_file("DEPOSIT.DAT", kAccounts * door::kAccountRecordSize + 7);
  std::string command = std::string("ulimit -v 98304 && exec '") + TILLKEEP_PATH + "' --check --format=json";
  RunResult run = RunProgram("/bin/sh", {"-c", command});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  json report = json::parse(run.out);
  EXPECT_EQ(report["accounts"], kAccounts);
  EXPECT_EQ(report["trailing_bytes"], 7);
  EXPECT_EQ(report["second_accounts"]["count"], kAccounts - 1);
  EXPECT_EQ(report["empty_accounts"], kAccounts);
}

}  // namespace
}  // namespace tillkeep
