// The tools beside a running door. A stand-in for the door (door_standin.cc)
// uses DEPOSIT.DAT for random spans all the while, and round after round one
// tool changes the file next to it: tillpost, the maintenance run, the
// editor's Delete and its Edit save. The door also adds to the history, which
// every maintenance run rewrites. Afterwards every change the door logged and
// every change a tool made must be in DEPOSIT.DAT and BANKBOOK.DAT, and no
// door session may have had its file replaced while it held it open.

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/date.h"
#include "door/message_history.h"
#include "door/leased_file.h"
#include "support/accounts_support.h"
#include "support/board_support.h"
#include "support/test_support.h"

extern char** environ;

namespace {

using testing_support::ReadFileBytes;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::WriteFileBytes;

constexpr int kCallers = 200;
constexpr int kSpares = 60;
// The door's sessions: held up to 40 ms, up to 30 ms apart.
constexpr const char* kMaxHoldMs = "40";
constexpr const char* kMaxGapMs = "30";

std::string Numbered(const char* prefix, int n, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%s %0*d", prefix, digits, n);
  return text;
}

std::string Bytes(const void* data, std::size_t size) {
  return std::string(static_cast<const char*>(data), size);
}

// A board of callers and spare accounts; every name the door or tillpost
// may create is a board user too, but the door's "Gone" accounts are not,
// so each maintenance run drops those.
void WriteBoard() {
  std::vector<door::AccountRecord> accounts;
  std::vector<std::string> users;
  for (int n = 0; n < kCallers; ++n) {
    accounts.push_back(accounts_testing::DoorAccount(Numbered("Caller", n, 4), 100, 100));
    users.push_back(Numbered("Caller", n, 4));
  }
  for (int n = 0; n < kSpares; ++n) {
    accounts.push_back(accounts_testing::DoorAccount(Numbered("Spare", n, 3), 5, 5));
    users.push_back(Numbered("Spare", n, 3));
  }
  for (int n = 0; n < 1000; ++n) {
    users.push_back(Numbered("Door New", n, 4));
    users.push_back(Numbered("Posted", n, 4));
  }
  accounts_testing::WriteAccounts(accounts);
  testing_support::WriteBoardFiles(users);
  door::MessageRecord message{};
  WriteFileBytes("DEPOSIT.MSG", Bytes(&message, sizeof message));
  door::HistoryRecord history{};
  history.HistoryDate.Set(common::TodayText());
  WriteFileBytes("BANKBOOK.DAT", Bytes(&history, sizeof history));
}

pid_t StartDoor(unsigned seed) {
  const std::string seed_text = std::to_string(seed);
  std::vector<const char*> argv{DOOR_STANDIN_PATH, "STOP", "door.log", seed_text.c_str(), kMaxHoldMs,
                                kMaxGapMs, nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, DOOR_STANDIN_PATH, nullptr, nullptr, const_cast<char**>(argv.data()),
                  environ) != 0)
    return -1;
  return pid;
}

// A program that only reads (a backup, a "top savers" script): it opens each
// door file read-only, reads it whole and closes it, round after round,
// `pause_ms` apart (none: without pause), until STOP.READER appears, and
// leaves how many files it read in reader.log.
pid_t StartReader(int pause_ms) {
  const pid_t pid = fork();
  if (pid == 0) {
    long reads = 0;
    std::vector<char> buffer(1 << 16);
    while (access("STOP.READER", F_OK) != 0) {
      for (const char* name : {"DEPOSIT.DAT", "DEPOSIT.MSG", "BANKBOOK.DAT", "DEPOSIT.SEC", "DEPOSIT.CFG"}) {
        const int fd = open(name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        while (read(fd, buffer.data(), buffer.size()) > 0) {
        }
        close(fd);
        ++reads;
      }
      if (pause_ms > 0) usleep(static_cast<useconds_t>(pause_ms) * 1000);
    }
    std::FILE* log = std::fopen("reader.log", "w");
    if (log != nullptr) {
      std::fprintf(log, "%ld\n", reads);
      std::fclose(log);
    }
    _exit(0);
  }
  return pid;
}

long StopReader(pid_t reader) {
  WriteFileBytes("STOP.READER", "");
  int status = 0;
  waitpid(reader, &status, 0);
  std::filesystem::remove("STOP.READER");
  return std::atol(ReadFileBytes("reader.log").c_str());
}

struct Figures {
  int rounds = 0;
  int tool_runs_failed = 0;
  long door_changes = 0;
  long door_history = 0;  // of them, transactions added to BANKBOOK.DAT
  long door_changes_lost = 0;
  long door_accounts_lost = 0;
  long tool_changes = 0;
  long tool_changes_lost = 0;
  long replaced_while_held = 0;
  long door_opens_waited = 0;
  long reader_reads = 0;
  std::string Text() const {
    std::ostringstream out;
    out << "beside the door: " << rounds << " rounds (tillpost, /MAINT, Delete, Edit save), "
        << door_changes << " door changes (" << door_history << " to the history), " << tool_changes << " tool changes; lost: "
        << door_changes_lost << " door changes, " << door_accounts_lost << " door-made accounts, "
        << tool_changes_lost << " tool changes; " << replaced_while_held
        << " files replaced while the door held them; " << door_opens_waited
        << " door opens waited for a tool; " << tool_runs_failed << " tool runs failed; a reader beside them read "
        << reader_reads << " files";
    return out.str();
  }
};

TEST(BesideTheDoor, NothingTheDoorOrTheToolsChangeIsLost) {
  testing_support::ScratchDir dir;
  WriteBoard();
  std::mt19937 random(20261220);
  const pid_t door_pid = StartDoor(random());
  ASSERT_GT(door_pid, 0);
  // And a program that only reads, every 10 ms.
  const pid_t reader = StartReader(10);
  ASSERT_GT(reader, 0);

  Figures figures;
  std::map<std::string, long> time;  // the time balance each name should end with
  std::map<std::string, long> kbytes;  // the same for the KByte balances
  std::set<std::string> deleted;
  for (int n = 0; n < kCallers; ++n) time[Numbered("Caller", n, 4)] = 100, kbytes[Numbered("Caller", n, 4)] = 100;
  for (int n = 0; n < kSpares; ++n) time[Numbered("Spare", n, 3)] = 5, kbytes[Numbered("Spare", n, 3)] = 5;
  auto caller = [&] { return Numbered("Caller", std::uniform_int_distribution<int>(0, kCallers - 1)(random), 4); };

  // At least 400 rounds, and on until the door has made enough changes beside
  // them: the faster the tools, the fewer door sessions fit in 400 rounds.
  const int rounds = 400;
  constexpr long kDoorChanges = 150;
  auto door_changes = [] {
    long changes = 0;
    std::istringstream log(ReadFileBytes("door.log"));
    for (std::string line; std::getline(log, line);)
      changes += line.rfind("ADD ", 0) == 0 || line.rfind("APPEND Door New ", 0) == 0 || line.rfind("HISTORY ", 0) == 0;
    return changes;
  };
  int posted = 0, spare = 0;
  for (int round = 0; round < rounds || (round < 8 * rounds && door_changes() < kDoorChanges); ++round) {
    RunResult r;
    switch (round % 4) {
      case 0: {
        std::string lines;
        std::vector<std::string> names;
        for (int i = 0; i < 5; ++i) names.push_back(caller());
        names.push_back(Numbered("Posted", posted++, 4));
        for (const std::string& name : names) lines += name + ":1\r\n";
        WriteFileBytes("THEBANK.EXT", lines);
        r = RunProgram(TILLPOST_PATH);
        if (r.exit_code == 0)
          for (const std::string& name : names) ++time[name], figures.tool_changes++;
        break;
      }
      case 1:
        r = RunProgram(TILLKEEP_PATH, {".", "/MAINT"});
        break;
      case 2: {
        const std::string name = Numbered("Spare", spare++ % kSpares, 3);
        r = RunProgram(EDITOR_DRIVER_PATH, {"delete", name});
        if (r.exit_code == 0 && time.contains(name)) {
          deleted.insert(name);
          time.erase(name);
          kbytes.erase(name);
          ++figures.tool_changes;
        }
        break;
      }
      case 3: {
        const std::string name = caller();
        const std::string digit = std::to_string(std::uniform_int_distribution<int>(0, 9)(random));
        r = RunProgram(EDITOR_DRIVER_PATH, {"edit", name, digit});
        long delta = 0;
        if (r.exit_code == 0 && std::sscanf(r.out.c_str(), "EDIT %ld", &delta) == 1) {
          time[name] += delta;
          ++figures.tool_changes;
        }
        break;
      }
    }
    ++figures.rounds;
    if (r.exit_code != 0) {
      ++figures.tool_runs_failed;
      ADD_FAILURE() << "round " << round << ": exit " << r.exit_code << ": " << r.err;
    }
  }
  WriteFileBytes("STOP", "");
  int status = 0;
  waitpid(door_pid, &status, 0);
  figures.reader_reads = StopReader(reader);

  std::set<std::string> door_made;
  std::map<std::string, int> history;  // the door's transactions, each once
  std::istringstream log(ReadFileBytes("door.log"));
  for (std::string line; std::getline(log, line);) {
    if (line.rfind("ADD ", 0) == 0) {
      ++kbytes[line.substr(4)];
      ++figures.door_changes;
    } else if (line.rfind("APPEND Door New ", 0) == 0) {
      const std::string name = line.substr(7);
      door_made.insert(name);
      time[name] = 0;
      kbytes[name] += 1;
      ++figures.door_changes;
    } else if (line.rfind("HISTORY ", 0) == 0) {
      ++history[line.substr(8)];
      ++figures.door_changes;
      ++figures.door_history;
    } else if (line == "REPLACED") {
      ++figures.replaced_while_held;
    } else if (line == "WAITED") {
      ++figures.door_opens_waited;
    } else if (line.rfind("APPEND Gone ", 0) != 0) {
      ADD_FAILURE() << "door: " << line;
    }
  }
  for (int n = 0; n < posted; ++n) kbytes[Numbered("Posted", n, 4)] += 0;

  std::map<std::string, int> found;
  for (const door::AccountRecord& account : accounts_testing::ReadAccounts()) {
    const std::string name = account.Name.Get();
    if (name.rfind("Gone ", 0) == 0) continue;
    if (++found[name] > 1) {
      ADD_FAILURE() << name << " twice";
      continue;
    }
    if (deleted.contains(name)) {
      ++figures.tool_changes_lost;
      continue;
    }
    figures.door_changes_lost += std::labs(kbytes[name] - account.KByteBalance.Get());
    figures.tool_changes_lost += std::labs(time[name] - account.TimeBalance.Get());
  }
  for (const auto& [name, balance] : kbytes) {
    if (found.contains(name)) continue;
    if (door_made.contains(name)) {
      ++figures.door_accounts_lost;
      figures.door_changes_lost += balance;
    } else {
      figures.tool_changes_lost += std::labs(time[name]);
      ++figures.tool_changes_lost;
    }
  }

  const std::string bankbook = ReadFileBytes("BANKBOOK.DAT");
  for (std::size_t at = 0; at + 121 <= bankbook.size(); at += 121) {
    const auto length = static_cast<unsigned char>(bankbook[at]);
    const std::string name = bankbook.substr(at + 1, std::min<std::size_t>(length, 35));
    if (name.rfind("Door History ", 0) == 0) --history[name];
  }
  for (const auto& [name, missing] : history) figures.door_changes_lost += std::abs(missing);

  const std::string text = figures.Text();
  std::printf("%s\n", text.c_str());
  std::ofstream(BESIDE_DOOR_FIGURES_PATH) << text << "\n";
  EXPECT_EQ(figures.door_changes_lost, 0);
  EXPECT_EQ(figures.door_accounts_lost, 0);
  EXPECT_EQ(figures.tool_changes_lost, 0);
  EXPECT_EQ(figures.replaced_while_held, 0);
  EXPECT_GE(figures.door_changes, kDoorChanges);
  EXPECT_GT(figures.reader_reads, 0);
}

// A reader never holds a rewrite up, not even one that reads without pause:
// every rewrite (the maintenance run's three, Delete's) goes through at its
// first attempt's pace, never saying that it waits, and never stops at the
// limit. The in-place writers only wait for the moment between two reads.
TEST(BesideTheDoor, AReaderWithoutPauseHoldsNoRewriteUp) {
  testing_support::ScratchDir dir;
  WriteBoard();
  const pid_t reader = StartReader(0);
  ASSERT_GT(reader, 0);
  int spare = 0;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    RunResult r;
    switch (round % 3) {
      case 0: r = RunProgram(TILLKEEP_PATH, {".", "/MAINT"}); break;
      case 1: r = RunProgram(EDITOR_DRIVER_PATH, {"delete", Numbered("Spare", spare++, 3)}); break;
      case 2:
        WriteFileBytes("THEBANK.EXT", "Caller 0001:1\r\n");
        r = RunProgram(TILLPOST_PATH);
        break;
    }
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Waiting for another program"), std::string::npos) << r.out;
  }
  EXPECT_GT(StopReader(reader), 0);
}

}  // namespace

namespace {

// Runs `program` as the user nobody (65534), standard output captured.
RunResult RunAsNobody(const std::string& program, const std::vector<std::string>& args) {
  char out_name[] = "/tmp/tillkeep-nobody-XXXXXX";
  const int out_fd = mkstemp(out_name);
  unlink(out_name);
  // Opened while still root: the build tree may lie below a directory that
  // nobody may enter (a clone in a private temporary directory).
  const int program_fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
  RunResult result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, 1);
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    fexecve(program_fd, argv.data(), environ);
    _exit(127);
  }
  close(program_fd);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  lseek(out_fd, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = read(out_fd, buffer, sizeof buffer)) > 0;) result.out.append(buffer, static_cast<std::size_t>(n));
  close(out_fd);
  return result;
}

std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(piece, at)) != std::string::npos; at += piece.size()) ++count;
  return count;
}

}  // namespace

// The kernel leases a file only to its owner or a program with CAP_LEASE:
// run as another user on the board's files, the tools say once for each file
// that they cannot tell whether the door has it open, and work as before.
TEST(BesideTheDoor, WithoutLeasesTheToolsSaySoOnceAndGoOn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the tools as another user on its files";
  testing_support::ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  WriteBoard();
  WriteFileBytes("THEBANK.EXT", "Caller 0001:5\r\n");
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ASSERT_EQ(chmod(entry.path().c_str(), 0666), 0);

  RunResult post = RunAsNobody(TILLPOST_PATH, {});
  EXPECT_EQ(post.exit_code, 0) << post.out;
  EXPECT_EQ(Count(post.out, door::NoLeaseMessage("DEPOSIT.DAT")), 1u) << post.out;
  RunResult maint = RunAsNobody(TILLKEEP_PATH, {".", "/MAINT"});
  EXPECT_EQ(maint.exit_code, 0) << maint.out;
  for (const char* file : {"DEPOSIT.DAT", "DEPOSIT.MSG", "BANKBOOK.DAT"})
    EXPECT_EQ(Count(maint.out, door::NoLeaseMessage(file)), 1u) << file << "\n" << maint.out;

  std::map<std::string, long> time;
  for (const door::AccountRecord& account : accounts_testing::ReadAccounts())
    time[account.Name.Get()] = account.TimeBalance.Get();
  EXPECT_EQ(time["Caller 0001"], 105);
  EXPECT_EQ(time.size(), static_cast<std::size_t>(kCallers + kSpares));
}
