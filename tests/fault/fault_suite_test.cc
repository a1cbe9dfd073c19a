// The fault and crash suite: every file operation of a posting run, a
// maintenance run and a delete is failed in turn with ENOSPC, EIO and EACCES;
// the posting and maintenance runs are killed after each of their file
// operations and at random instants; and both run together over and over
// while postings are appended. After each, one clean run must leave exactly
// the files that one clean run leaves from the start.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "door/account.h"
#include "common/date.h"
#include "door/deposit_journal.h"
#include "door/config_file.h"
#include "batch/purge.h"
#include "support/accounts_support.h"
#include "support/test_support.h"

// Each sweep takes a Scenario, which pairs the starting files with the program to run on them.
// Reference records what an undisturbed run leaves; the sweep then disturbs a run in a fresh
// ScratchDir, and Finish reruns the program there cleanly and compares. The sweeps by operation
// first ask the preloaded shim for its call counts, which set how many disturbed runs there are.
// File names are relative, so files must be made, programs run and snapshots taken while the
// ScratchDir is alive. The concurrent test has no reference run and keeps its own ledger of
// expected balances instead. Totals gather in one global that is printed when the tests are over.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;
using Files = std::map<std::string, std::string>;

// Totals over the whole test program, added to by the sweeps and the concurrent test and reported
// by FiguresPrinter.
struct Figures {
  long faults = 0;
  long absorbed = 0;  // faults after which the run still ended with code 0
  long kills = 0;
  long rounds = 0;
  long postings_appended = 0;
  // A measure of damage rather than a plain count of accounts: Finish adds differing records,
  // while the concurrent test adds minutes off balance and records too many or too few. Zero is
  // the only good value.
  long lost_or_doubled = 0;
};
Figures figures;

// GoogleTest calls TearDown after the tests have run, so the totals are complete by then, also
// when tests failed.
class FiguresPrinter : public ::testing::Environment {
 public:
  void TearDown() override {
    std::ostringstream text;
    text << "fault suite: " << figures.faults << " faults injected (" << figures.absorbed
         << " absorbed with exit code 0), " << figures.kills << " kills, " << figures.rounds
         << " concurrent rounds with " << figures.postings_appended << " postings appended, "
         << figures.lost_or_doubled << " accounts or postings lost or doubled\n";
    std::fputs(text.str().c_str(), stdout);
    std::ofstream(FAULT_FIGURES_PATH) << text.str();
  }
};
// The initializer registers the environment before main runs, which is early enough for
// RUN_ALL_TESTS. GoogleTest takes ownership of the object, so it must not be deleted here.
const auto* const printer = ::testing::AddGlobalTestEnvironment(new FiguresPrinter);

std::string Account(const std::string& name, int minutes, int kbytes) {
  return accounts_testing::BytesOf(accounts_testing::DoorAccount(name, minutes, kbytes));
}

// Maps the name of each regular file in the current directory to its bytes. Subdirectories are not
// entered.
Files Snapshot() {
  Files files;
  for (const auto& entry : fs::directory_iterator(fs::current_path()))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadFileBytes(entry.path());
  return files;
}

// The records of an account file, as a multiset of their bytes.
std::multiset<std::string> Records(const Files& files) {
  // A multiset keeps both copies of a doubled account; a set would hide the second one.
  std::multiset<std::string> records;
  auto it = files.find(door::kAccountFileName);
  if (it == files.end()) return records;
  // The bound stops before a tail shorter than one record, so such a tail is not counted as an
  // account. Differences still sees it, as it compares the whole file.
  for (std::size_t at = 0; at + door::kAccountRecordSize <= it->second.size(); at += door::kAccountRecordSize)
    records.insert(it->second.substr(at, door::kAccountRecordSize));
  return records;
}

// Accounts missing, changed or extra against the reference.
long AccountsLostOrDoubled(const Files& got, const Files& want) {
  // Both multisets iterate in sorted order, as set_symmetric_difference requires. An account
  // present twice instead of once counts 1; an account whose bytes changed counts 2, once for the
  // missing old record and once for the extra new one.
  std::multiset<std::string> a = Records(got), b = Records(want), diff;
  std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(diff, diff.end()));
  return static_cast<long>(diff.size());
}

// Splits at the line feed, so a carriage return stays part of the line. Repeated lines collapse
// into one.
std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

// The log is a report, not an account: the run that finishes a stopped one
// may write a dropped account's line again, after what the stopped run had
// written of it. Every line of the clean run must be there.
constexpr const char* kLogName = "DEPOSIT.LOG";

// Describes each mismatch in a text that is empty when the files agree. The first loop finds
// missing and changed files, the second finds strays.
std::string Differences(const Files& got, const Files& want) {
  std::string out;
  for (const auto& [name, bytes] : want) {
    auto it = got.find(name);
    if (it == got.end()) {
      out += " missing " + name + ";";
    } else if (name == kLogName) {
      // Looks for each reference line anywhere in the log, so repeated or additional lines and a
      // different order are accepted.
      for (const std::string& line : Lines(bytes))
        if (it->second.find(line) == std::string::npos) out += " log lacks \"" + line + "\";";
    } else if (it->second != bytes) {
      out += " " + name + " differs;";
    }
  }
  // Catches leftovers such as a work file or journal that the clean rerun should have removed.
  for (const auto& [name, bytes] : got)
    if (!want.contains(name)) out += " stray " + name + ";";
  return out;
}

// The arguments leave out the program's own name, which Spawn puts in front as argv[0].
struct Program {
  std::string path;
  std::vector<std::string> args;
};

// Both members are functions because a scenario is replayed many times: make_files must write the
// same starting state again in each new scratch directory.
struct Scenario {
  std::string name;
  std::function<void()> make_files;
  std::function<Program()> program;
};

std::vector<std::string> ShimEnv(std::vector<std::string> settings) {
  settings.push_back(std::string("LD_PRELOAD=") + FAULT_SHIM_PATH);
  return settings;
}

// With env left empty the shim is not asked for, which makes this the clean run that Reference and
// Finish need.
RunResult Run(const Scenario& scenario, const std::vector<std::string>& env = {}) {
  Program p = scenario.program();
  return RunProgram(p.path, p.args, env);
}

// The spelling must match kKindNames in the shim: these names are sent as FAULT_KIND and also
// looked up in the counts it writes. A name that differs would be found with a count of zero and
// its faults skipped without a word.
const char* const kKinds[] = {"open", "read", "write", "fsync", "rename", "unlink", "truncate"};

// Sets no FAULT_AT, so the shim counts the calls of an undisturbed run and fails none.
std::map<std::string, long> CountCalls(const Scenario& scenario) {
  ScratchDir dir;
  scenario.make_files();
  // The counts go beside the scratch directory, not into it, so they do not mix with the program's
  // data files. A directory "x" gives "x.counts" next to it, which has to be removed separately.
  std::string counts_file = (dir.path().parent_path() / (dir.path().filename().string() + ".counts")).string();
  RunResult r = Run(scenario, ShimEnv({"FAULT_COUNTS=" + counts_file}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::map<std::string, long> counts;
  std::ifstream in(counts_file);
  std::string kind;
  long n;
  while (in >> kind >> n) counts[kind] = n;
  fs::remove(counts_file);
  return counts;
}

// The snapshot is built before the ScratchDir is destroyed, as the return value is made ahead of
// the destructors.
Files Reference(const Scenario& scenario) {
  ScratchDir dir;
  scenario.make_files();
  RunResult r = Run(scenario);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return Snapshot();
}

// The one-line report of main and its number as the exit code.
std::string CheckReport(const RunResult& r, const std::string& kind, const std::string& err_name) {
  std::smatch m;
  // A DOS path has its host path on the line after.
  static const std::regex report("^Runtime error ([0-9]+): [^\n]*\n(  Host path tried: [^\n]*\n)?$");
  if (!std::regex_match(r.err, m, report)) return "no run-time error report: \"" + r.err + "\"";
  int code = std::stoi(m[1]);
  if (code != r.exit_code) return "exit code " + std::to_string(r.exit_code) + " for " + r.err;
  std::set<int> allowed = err_name == "ENOSPC" ? std::set<int>{101}
                          : err_name == "EACCES" ? std::set<int>{5}
                                                 : std::set<int>{100, 101};
  // A failed read may be reported as the read error it is.
  if (kind == "read") allowed.insert(100);
  if (!allowed.contains(code)) return "unexpected number for " + err_name + ": " + r.err;
  return {};
}

// Finishes with one clean run and compares with the reference.
void Finish(const Scenario& scenario, const Files& reference, const std::string& what) {
  // Runs without the shim in the directory as the disturbed run left it, so this run has to
  // complete or recover whatever was half done.
  RunResult rerun = Run(scenario);
  EXPECT_EQ(rerun.exit_code, 0) << what << ": the clean rerun failed: " << rerun.err;
  Files got = Snapshot();
  long lost = AccountsLostOrDoubled(got, reference);
  // Added before the expectations, so the printed total includes the loss that fails the test.
  figures.lost_or_doubled += lost;
  std::string diff = Differences(got, reference);
  EXPECT_EQ(lost, 0) << what;
  EXPECT_EQ(diff, "") << what;
}

// Makes one run for each combination of kind, position and error. If the count says "open 3", the
// opens alone take 3 x 3 = 9 runs.
void FailEveryOperation(const Scenario& scenario) {
  const Files reference = Reference(scenario);
  const auto counts = CountCalls(scenario);
  long injected = 0;
  for (const char* kind : kKinds) {
    long total = counts.contains(kind) ? counts.at(kind) : 0;
    for (long n = 1; n <= total; ++n) {
      for (const char* err : {"ENOSPC", "EIO", "EACCES"}) {
        ScratchDir dir;
        scenario.make_files();
        std::string what = scenario.name + ": " + kind + " #" + std::to_string(n) + " fails with " + err;
        RunResult r = Run(scenario, ShimEnv({std::string("FAULT_KIND=") + kind,
                                             "FAULT_AT=" + std::to_string(n),
                                             std::string("FAULT_ERRNO=") + err}));
        ++injected;
        ++figures.faults;
        // A program may get past a failed call and still succeed. That is accepted and listed, but
        // the files must pass Finish all the same.
        if (r.exit_code == 0) {
          ++figures.absorbed;
          std::printf("absorbed: %s\n", what.c_str());
        } else {
          EXPECT_EQ(CheckReport(r, kind, err), "") << what;
        }
        Finish(scenario, reference, what);
        // The directory and the operation in question are already named in the messages, so the
        // sweep ends at the first failure instead of repeating it many times.
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  // Keeps the test from passing without having tested anything, as it would if the shim were not
  // loaded and the counts came back empty.
  EXPECT_GT(injected, 0);
}

// The shim kills before making the call, so run n stops with n - 1 counted operations done.
void KillAtEveryOperation(const Scenario& scenario) {
  const Files reference = Reference(scenario);
  const auto counts = CountCalls(scenario);
  long total = 0;
  // FAULT_KIND=any numbers the calls across the kinds, so the range is their sum: 3 opens and 10
  // reads would give positions 1 to 13.
  for (const auto& [kind, n] : counts) total += n;
  for (long n = 1; n <= total; ++n) {
    ScratchDir dir;
    scenario.make_files();
    RunResult r = Run(scenario, ShimEnv({"FAULT_KIND=any", "FAULT_AT=" + std::to_string(n), "FAULT_ACTION=kill"}));
    // An ordinary exit code here would mean the run ended before reaching operation n.
    EXPECT_EQ(r.exit_code, -1) << "not killed at operation " << n;
    ++figures.kills;
    Finish(scenario, reference, scenario.name + ": killed before file operation #" + std::to_string(n));
    if (::testing::Test::HasFailure()) return;
  }
}

// Starts the program without waiting, in the current directory and with this process's
// environment, and discards its output. The caller must pass the pid to Wait, or the child stays a
// zombie.
pid_t Spawn(const Program& p) {
  // The pointers refer to the strings inside p, which therefore has to live until posix_spawn
  // returns.
  std::vector<char*> argv{const_cast<char*>(p.path.c_str())};
  for (const auto& a : p.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, p.path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno, hence the test of rc.
  if (rc != 0) throw std::runtime_error("posix_spawn failed");
  return pid;
}

// Returns the exit code, or -1 when a signal ended the program.
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void KillAtRandomInstants(const Scenario& scenario, int runs) {
  const Files reference = Reference(scenario);
  // How long one clean run takes, to spread the kills over it.
  auto start = std::chrono::steady_clock::now();
  {
    ScratchDir dir;
    scenario.make_files();
    Wait(Spawn(scenario.program()));
  }
  // The span also covers writing the files and removing the directory, so some of the instants can
  // fall after the program has finished.
  auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  // The fixed seed gives the same random sequence in each run of the suite; the instants still
  // vary with the measured span.
  std::mt19937 random(20261220);
  std::uniform_int_distribution<long> instant(0, std::max<long>(span.count(), 1));
  for (int i = 0; i < runs; ++i) {
    ScratchDir dir;
    scenario.make_files();
    long at = instant(random);
    pid_t pid = Spawn(scenario.program());
    std::this_thread::sleep_for(std::chrono::microseconds(at));
    // The child has not been waited for yet, so the pid still belongs to it even if it has already
    // exited.
    kill(pid, SIGKILL);
    // The result is not checked, because the program may have finished before the signal came.
    Wait(pid);
    ++figures.kills;
    Finish(scenario, reference, scenario.name + ": killed after " + std::to_string(at) + " us");
    if (::testing::Test::HasFailure()) return;
  }
}

// ---- The data ------------------------------------------------------------

// Board users; the accounts of "Gone Away" and the empty one of "Zero Sum"
// are dropped by the maintenance run.
const char* const kUsers[] = {"Ann Archer", "Bob Baker", "Cy Cole", "Dee Dunn", "Eve Ames", "Zero Sum", "New Comer"};

void WriteAccounts() {
  // "bob baker" differs in case from the user file's "Bob Baker", so the maintenance run has to
  // match names regardless of case to keep him.
  WriteFileBytes("DEPOSIT.DAT", Account("Ann Archer", 100, 5) + Account("Gone Away", 7, 0) +
                                    Account("bob baker", 50, 0) + Account("Cy Cole", -5, 0) +
                                    Account("Zero Sum", 0, 0) + Account("Dee Dunn", 10, 10) +
                                    std::string(20, 'x'));
}

void WriteBoardFiles() {
  const std::string here = "./";
  std::string board(6331, '\0');
  // The path is stored with its length in front: byte 995 holds 2 and "./" follows at 996.
  board[995] = static_cast<char>(here.size());
  board.replace(996, here.size(), here);
  WriteFileBytes("CONFIG.RA", board);
  std::string users;
  for (const char* name : kUsers) {
    // The name is stored the same way at the start of each record, so "Ann Archer" puts 10 in byte
    // 0 and its letters from byte 1.
    std::string record(1016, '\0');
    record[0] = static_cast<char>(std::strlen(name));
    record.replace(1, std::strlen(name), name);
    users += record;
  }
  WriteFileBytes("USERS.BBS", users);
  door::ConfigRecord config = door::DefaultConfig();
  config.LogFileName.Set(kLogName);
  config.HistoryDays.Set(31);
  WriteFileBytes("DEPOSIT.CFG", testing_support::BytesOf(config));
  std::string messages;
  for (int flag : {0, 1, 0, 255}) {
    door::MessageRecord m{};
    // The fill letter follows from the flag: 0 gives 'a', 1 gives 'b', and 255 gives 'v', as 255 %
    // 26 is 21.
    std::memset(m.Message, 'a' + flag % 26, sizeof m.Message);
    m.DeletedFlag = static_cast<std::uint8_t>(flag);
    messages += testing_support::BytesOf(m);
  }
  WriteFileBytes("DEPOSIT.MSG", messages);
  std::string history;
  for (const std::string& date : {std::string("01-01-94"), common::TodayText(), std::string("12-31-99")}) {
    door::HistoryRecord h{};
    std::memset(h.DoorHead, 'h', sizeof h.DoorHead);
    h.HistoryDate.Set(date);
    history += testing_support::BytesOf(h);
  }
  WriteFileBytes("BANKBOOK.DAT", history);
  // Text already in the log becomes part of the reference if the clean run keeps it, and then a
  // disturbed run may not lose it.
  WriteFileBytes(kLogName, "earlier line\r\n");
}

Scenario PostingRun() {
  return {"posting run",
          [] {
            WriteAccounts();
            // Covers names in differing case, names without an account, repeated names, signs, a
            // "$" number and a zero. Ann Archer is posted 30 and later +1, so a posting lost or
            // applied twice shows in her balance.
            WriteFileBytes("THEBANK.EXT",
                           "Ann Archer:30\r\nnew comer:15\r\nBOB BAKER:-45\r\nNew Comer:5\r\nCy Cole:$1E\r\n"
                           "Eve Ames:0\r\nann archer:+1\r\n");
          },
          [] { return Program{TILLPOST_PATH, {}}; }};
}

// Nothing to post (an empty THEBANK.EXT, blank lines only) costs the reads of
// THEBANK.EXT and the one sync of the directory that the work file's
// removal needs: DEPOSIT.DAT is neither read nor synced, and no journal is
// written.
TEST(FaultSuite, NothingToPostReadsAndSyncsNoAccount) {
  for (const char* postings : {"", "\r\n   \r\n\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(postings)));
    Scenario nothing{"nothing to post",
                     [postings] {
                       WriteAccounts();
                       WriteFileBytes("THEBANK.EXT", postings);
                     },
                     [] { return Program{TILLPOST_PATH, {}}; }};
    // The map is not const because operator[] is used below; a kind absent from the counts reads
    // as 0.
    auto counts = CountCalls(nothing);
    EXPECT_EQ(counts["fsync"], 1);
    EXPECT_LE(counts["read"], 2);
    EXPECT_EQ(counts["rename"], 1) << "the claim, and no journal";
  }
}

// "tillkeep ./ /MAINT", or the same run through the driver.
Program MaintenanceProgram() {
  return {TILLKEEP_PATH, {"./", "/MAINT"}};
}

Scenario MaintenanceRun() {
  return {"maintenance run",
          [] {
            WriteAccounts();
            WriteBoardFiles();
          },
          [] { return MaintenanceProgram(); }};
}

// Delete Account on a headless console: "bob" typed, the match accepted.
Scenario DeleteRun() {
  return {"delete", [] { WriteAccounts(); }, [] { return Program{FAULT_DRIVER_PATH, {"delete", "bob"}}; }};
}

TEST(FaultSuite, PostingRunSurvivesEveryFailedOperation) { FailEveryOperation(PostingRun()); }
TEST(FaultSuite, MaintenanceRunSurvivesEveryFailedOperation) { FailEveryOperation(MaintenanceRun()); }
TEST(FaultSuite, DeleteSurvivesEveryFailedOperation) { FailEveryOperation(DeleteRun()); }
TEST(FaultSuite, PostingRunSurvivesAKillAtEveryOperation) { KillAtEveryOperation(PostingRun()); }
TEST(FaultSuite, MaintenanceRunSurvivesAKillAtEveryOperation) { KillAtEveryOperation(MaintenanceRun()); }
TEST(FaultSuite, PostingRunSurvivesKillsAtRandomInstants) { KillAtRandomInstants(PostingRun(), 200); }
TEST(FaultSuite, MaintenanceRunSurvivesKillsAtRandomInstants) { KillAtRandomInstants(MaintenanceRun(), 200); }

// tillpost and the maintenance run, started together round after round, while
// another program appends postings as a door would: open, write one line,
// close. Every posting must land once and every kept account survive.
TEST(FaultSuite, ConcurrentRunsLoseAndDoubleNothing) {
  // One directory serves the whole test, so damage done in any round stays and shows at the end.
  ScratchDir dir;
  WriteAccounts();
  WriteBoardFiles();
  const std::vector<std::string> names = {"Ann Archer", "Bob Baker", "Cy Cole", "Dee Dunn", "Eve Ames", "New Comer"};
  // Starts from the balances in WriteAccounts, with 0 for the two users who have no account yet.
  // The two accounts that maintenance drops are left out. Keys are spelled as UserFileKey must
  // return them.
  std::map<std::string, long> expected = {{"Ann Archer", 100}, {"Bob Baker", 50}, {"Cy Cole", -5},
                                          {"Dee Dunn", 10},    {"Eve Ames", 0},   {"New Comer", 0}};
  // Stop is atomic because both threads use it while running. The ledger and the appended count
  // are plain, as the main thread reads them only after the join.
  std::atomic<bool> stop{false};
  long appended = 0;
  std::thread appender([&] {
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> pause(0, 400);
    for (std::size_t i = 0; !stop; ++i) {
      const std::string& name = names[i % names.size()];
      std::string line = name + ":1\r\n";
      // Close-on-exec: the runs started meanwhile are other programs, which do
      // not share the appender's descriptors.
      int fd = open("THEBANK.EXT", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      // A failed ASSERT returns from this lambda only: the appender ends, the rounds go on, and
      // the test is marked failed.
      ASSERT_GE(fd, 0);
      // The line goes out in a single append, so a run that takes the file over does not find half
      // a posting from a split write.
      ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      close(fd);
      ++expected[name];
      ++appended;
      std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    }
  });
  const int kRounds = 300;
  for (int round = 0; round < kRounds; ++round) {
    // Both programs are started before either is waited for, so that they can overlap.
    pid_t post = Spawn({TILLPOST_PATH, {}});
    pid_t maint = Spawn(MaintenanceProgram());
    EXPECT_EQ(Wait(post), 0) << "round " << round;
    EXPECT_EQ(Wait(maint), 0) << "round " << round;
    ++figures.rounds;
  }
  stop = true;
  // The join must come before the ledger is read and before the last run, so that no posting
  // arrives after them.
  appender.join();
  figures.postings_appended += appended;
  // Posts what was appended after the last round had taken its postings; without this run those
  // would look lost.
  RunResult last = RunProgram(TILLPOST_PATH);
  ASSERT_EQ(last.exit_code, 0) << last.err;

  std::map<std::string, long> balances;
  std::map<std::string, int> records;
  for (const std::string& bytes : Records(Snapshot())) {
    door::AccountRecord record;
    std::memcpy(&record, bytes.data(), sizeof record);
    std::string key = door::UserFileKey(record.Name.Get());
    // Sums over records of the same name, so a doubled account shows in the balance as well as in
    // the record count.
    balances[key] += record.TimeBalance.Get();
    ++records[key];
  }
  long wrong = 0;
  for (const auto& [name, minutes] : expected) {
    EXPECT_EQ(records[name], 1) << name;
    EXPECT_EQ(balances[name], minutes) << name;
    // A missing name reads as 0 in both maps. An account lost with 340 minutes expected would add
    // 340 + 1 = 341.
    wrong += std::labs(balances[name] - minutes) + std::abs(records[name] - 1);
  }
  // The lookups above have inserted any missing expected name, so the sizes can differ only
  // through names that were not expected.
  EXPECT_EQ(records.size(), expected.size()) << "accounts that should have been dropped remain";
  figures.lost_or_doubled += wrong;
  EXPECT_FALSE(fs::exists("THEBANK.EXT"));
  EXPECT_FALSE(fs::exists(door::kPostingWorkName));
  EXPECT_FALSE(fs::exists(door::kJournalName));
}

}  // namespace
