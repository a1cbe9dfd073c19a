// The tools beside a real emulator. Debian's DOSBox runs a door of our own
// (dosbox_door.asm) headless on the board's folder: session after session it
// opens DEPOSIT.DAT through DOS, adds a minute to an account of its own or
// appends a new one, and closes it. All the while tillpost applies postings
// and the maintenance run rewrites the file. Afterwards every minute the door
// added, every account it appended and every posting must be in DEPOSIT.DAT.
//
// Before its sessions the door shows how DOSBox maps its DOS handles to host
// descriptors, and between the tool runs and the stop the test holds a lease
// on DEPOSIT.DAT itself, to see where the emulator's next open waits. What it
// saw goes to the figures file with the counts.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/account.h"
#include "door/message_history.h"
#include "support/accounts_support.h"
#include "support/board_support.h"
#include "support/test_support.h"

extern char** environ;

namespace {

using testing_support::ReadFileBytes;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::WriteFileBytes;

constexpr int kCallers = 100;
constexpr int kPosted = 50;
constexpr int kMostDoorAppends = 500;  // kMostAppends of the door
constexpr int kToolRounds = 60;        // each a tillpost run and a maintenance run
constexpr int kPostingsPerRun = 5;
constexpr int kPostingMinutes = 5;
// Every wait of the test has this bound; DOSBox starts, and each step of the
// door's takes, a small part of it even on a loaded machine.
constexpr auto kWaitLimit = std::chrono::seconds(60);

std::string Numbered(const char* prefix, int n, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%s %0*d", prefix, digits, n);
  return text;
}

// The dosbox program on the PATH, empty when there is none.
std::string FindDosbox() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/dosbox";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The callers and the posted-to accounts; every name the door may append is
// a board user too, so the maintenance runs keep everything.
void WriteBoard() {
  std::vector<door::AccountRecord> accounts;
  std::vector<std::string> users;
  for (int n = 0; n < kCallers; ++n) {
    accounts.push_back(accounts_testing::DoorAccount(Numbered("Caller", n, 4), 100, 100, n));
    users.push_back(Numbered("Caller", n, 4));
  }
  for (int n = 0; n < kPosted; ++n) {
    accounts.push_back(accounts_testing::DoorAccount(Numbered("Posted", n, 3), 5, 5, n));
    users.push_back(Numbered("Posted", n, 3));
  }
  for (int n = 0; n < kMostDoorAppends; ++n) users.push_back(Numbered("Dos New", n, 4));
  accounts_testing::WriteAccounts(accounts);
  testing_support::WriteBoardFiles(users);
  door::MessageRecord message{};
  WriteFileBytes("DEPOSIT.MSG", testing_support::BytesOf(message));
  door::HistoryRecord history{};
  WriteFileBytes("BANKBOOK.DAT", testing_support::BytesOf(history));
  for (const char* probe : {"PROBE0.DAT", "PROBE1.DAT", "PROBE2.DAT"}) WriteFileBytes(probe, "original");
}

// One DOSBox run of the door on the current folder, headless. Whatever way
// the test leaves, the emulator does not outlive it.
class DosboxRun {
 public:
  DosboxRun(const std::string& dosbox, const std::filesystem::path& board) {
    std::filesystem::create_directory(board / "home");
    std::ofstream(board / "dosbox.conf") << "[sdl]\noutput=surface\n"
                                         << "[cpu]\ncycles=max\n"
                                         << "[mixer]\nnosound=true\n"
                                         << "[autoexec]\nmount c \"" << board.string() << "\"\nc:\nDOOR.COM\nexit\n";
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    // Its home is the board's folder, where it may keep whatever settings it
    // writes.
    environment.push_back("HOME=" + (board / "home").string());
    environment.push_back("SDL_VIDEODRIVER=dummy");
    environment.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string conf = (board / "dosbox.conf").string();
    std::vector<const char*> argv{dosbox.c_str(), "-exit", "-conf", conf.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "dosbox.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, dosbox.c_str(), &actions, nullptr, const_cast<char**>(argv.data()), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ > 0) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  }
  ~DosboxRun() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (pidfd_ >= 0) close(pidfd_);
  }
  DosboxRun(const DosboxRun&) = delete;
  DosboxRun& operator=(const DosboxRun&) = delete;

  bool Started() const { return pid_ > 0 && pidfd_ >= 0; }
  pid_t Pid() const { return pid_; }
  // Readable once the emulator has ended.
  int ExitFd() const { return pidfd_; }
  // Reaps it if it has ended; true then.
  bool Reap() {
    if (exited_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    exited_ = true;
    return true;
  }

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool exited_ = false;
};

// Waits until `ready` holds, looking again at every change in the current
// folder; false when kWaitLimit passed or the emulator ended first.
class FolderWatch {
 public:
  explicit FolderWatch(const std::filesystem::path& folder)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
  }
  ~FolderWatch() {
    if (fd_ >= 0) close(fd_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  bool Ok() const { return fd_ >= 0; }
  bool WaitUntil(const std::function<bool()>& ready, DosboxRun& dosbox) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!ready()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd fds[2] = {{fd_, POLLIN, 0}, {dosbox.ExitFd(), POLLIN, 0}};
      if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
      char events[4096];
      while (read(fd_, events, sizeof events) > 0) {
      }
      if ((fds[1].revents & POLLIN) != 0) return ready();
    }
    return true;
  }

 private:
  int fd_;
};

bool Exists(const char* name) { return access(name, F_OK) == 0; }

// The open flags of the emulator's descriptor of `name` in the current
// folder, as "O_RDONLY" or "O_RDWR" (or "O_WRONLY"), "none" when it has none.
std::string HostOpenMode(pid_t pid, const char* name) {
  const std::filesystem::path wanted = std::filesystem::current_path() / name;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    if (std::filesystem::read_symlink(entry.path(), ec) != wanted) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry.path().filename().string());
    for (std::string line; std::getline(info, line);) {
      if (line.rfind("flags:", 0) != 0) continue;
      const unsigned long flags = std::stoul(line.substr(6), nullptr, 8);
      switch (flags & O_ACCMODE) {
        case O_RDONLY: return "O_RDONLY";
        case O_WRONLY: return "O_WRONLY";
        default: return "O_RDWR";
      }
    }
  }
  return "none";
}

// Which of the emulator's threads wait in an open ("the main thread" or "a
// helper thread" for each), and how many threads it has.
std::string ThreadsInOpen(pid_t pid) {
  std::string seen;
  int threads = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(entry.path() / "syscall");
    std::string call;  // the number of the system call it waits in, or "running"
    if (!(in >> call)) continue;
    ++threads;
    if (call != std::to_string(SYS_openat) && call != std::to_string(SYS_open)) continue;
    if (!seen.empty()) seen += ", ";
    seen += entry.path().filename() == std::to_string(pid) ? "the main thread" : "a helper thread";
  }
  if (threads == 0) return "(not measured: its threads' system calls cannot be read)";
  return (seen.empty() ? "no thread" : seen) + " (" + std::to_string(threads) + (threads == 1 ? " thread" : " threads") +
         " in all)";
}

// Holds a write lease on DEPOSIT.DAT until the emulator's next open breaks
// it, and tells which of its threads then waits in that open.
std::string WhereAnOpenWaitsForALease(pid_t pid) {
  const int fd = open("DEPOSIT.DAT", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "(not measured: cannot open DEPOSIT.DAT)";
  // The break notice is SIGIO; held pending, it is the event waited for.
  sigset_t notice, previous;
  sigemptyset(&notice);
  sigaddset(&notice, SIGIO);
  pthread_sigmask(SIG_BLOCK, &notice, &previous);
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  // The door opens the file again within microseconds of each close: the
  // lease is taken in one of those gaps.
  while (fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
    if (errno != EAGAIN) {
      seen = std::string("(not measured: no lease, ") + std::strerror(errno) + ")";
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      seen = "(not measured: the door never closed DEPOSIT.DAT)";
      break;
    }
  }
  if (seen.empty()) {
    const timespec limit{std::chrono::duration_cast<std::chrono::seconds>(kWaitLimit).count(), 0};
    if (sigtimedwait(&notice, nullptr, &limit) == SIGIO)
      seen = ThreadsInOpen(pid);
    else
      seen = "(not measured: the door did not open DEPOSIT.DAT)";
    fcntl(fd, F_SETLEASE, F_UNLCK);
  }
  close(fd);
  const timespec none{0, 0};
  while (sigtimedwait(&notice, nullptr, &none) == SIGIO) {
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return seen;
}

struct Figures {
  long door_sessions = 0;
  long door_increments = 0;
  long door_appends = 0;
  int tillpost_runs = 0;
  int maintenance_runs = 0;
  long postings = 0;
  int tool_runs_waited = 0;  // said they were waiting for the door to close
  std::chrono::milliseconds longest_tool_run{0};
  int tool_runs_failed = 0;
  long door_changes_lost = 0;
  long door_accounts_lost = 0;
  long postings_lost = 0;
  std::string open_modes;
  std::string write_reaches_file;
  std::string lease_wait;
  std::string Text() const {
    std::ostringstream out;
    out << "beside DOSBox: " << door_sessions << " door sessions (" << door_increments << " minutes added, "
        << door_appends << " accounts appended), " << tillpost_runs << " tillpost runs (" << postings
        << " postings), " << maintenance_runs << " /MAINT runs, " << tool_runs_waited
        << " tool runs waited for the door, the longest run took " << longest_tool_run.count() << " ms, "
        << tool_runs_failed << " failed; lost: " << door_changes_lost
        << " door changes, " << door_accounts_lost << " door-made accounts, " << postings_lost << " postings\n"
        << "DOSBox: DOS open modes to host descriptors: " << open_modes << "; a DOS write reaches the file "
        << write_reaches_file << "; a DOS open that meets a lease waits in " << lease_wait;
    return out.str();
  }
};

TEST(BesideDosbox, NothingTheDoorOrTheToolsChangeIsLost) {
  std::filesystem::remove(DOSBOX_FIGURES_PATH);
  const std::string dosbox = FindDosbox();
  if (dosbox.empty()) {
    std::ofstream(DOSBOX_FIGURES_PATH) << "beside DOSBox: skipped, no dosbox on the PATH\n";
    GTEST_SKIP() << "dosbox is not installed (no dosbox on the PATH; scripts/setup installs it)";
  }
  testing_support::ScratchDir dir;
  WriteBoard();
  std::filesystem::copy_file(DOSBOX_DOOR_PATH, "DOOR.COM");
  FolderWatch watch(dir.path());
  ASSERT_TRUE(watch.Ok()) << std::strerror(errno);
  DosboxRun run(dosbox, dir.path());
  ASSERT_TRUE(run.Started()) << "cannot start " << dosbox;
  auto log = [] { return Exists("dosbox.log") ? ReadFileBytes("dosbox.log") : std::string(); };
  Figures figures;

  // The probe: three DOS handles held, 8 bytes written through the third.
  ASSERT_TRUE(watch.WaitUntil([] { return Exists("UP1.TXT"); }, run)) << "the door did not start\n" << log();
  figures.open_modes = "AL=0 " + HostOpenMode(run.Pid(), "PROBE0.DAT") + ", AL=1 " +
                       HostOpenMode(run.Pid(), "PROBE1.DAT") + ", AL=2 " + HostOpenMode(run.Pid(), "PROBE2.DAT");
  const bool written_at_once = ReadFileBytes("PROBE2.DAT") == "WRITTEN!";
  WriteFileBytes("GO1.TXT", "");
  ASSERT_TRUE(watch.WaitUntil([] { return Exists("UP2.TXT"); }, run)) << log();
  const bool written_after_seek = ReadFileBytes("PROBE2.DAT") == "WRITTEN!";
  const bool still_held = HostOpenMode(run.Pid(), "PROBE0.DAT") != "none";
  figures.write_reaches_file = written_at_once      ? "at once"
                               : written_after_seek ? "at the next seek (not at the write)"
                                                    : "only at the close";
  if (still_held) figures.open_modes += ", each still held after later DOS calls on it";
  WriteFileBytes("GO2.TXT", "");

  // The sessions run until STOP.TXT; meanwhile the tools, round after round.
  std::mt19937 random(20270104);
  std::map<std::string, long> posted;
  for (int round = 0; round < kToolRounds; ++round) {
    {
      std::ofstream postings("THEBANK.EXT", std::ios::binary | std::ios::app);
      for (int n = 0; n < kPostingsPerRun; ++n) {
        const std::string name = Numbered("Posted", std::uniform_int_distribution<int>(0, kPosted - 1)(random), 3);
        postings << name << ":" << kPostingMinutes << "\r\n";
        posted[name] += kPostingMinutes;
      }
    }
    for (const bool post : {true, false}) {
      const auto t0 = std::chrono::steady_clock::now();
      const RunResult r = post ? RunProgram(TILLPOST_PATH) : RunProgram(TILLKEEP_PATH, {".", "/MAINT"});
      figures.longest_tool_run = std::max(figures.longest_tool_run,
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0));
      ++(post ? figures.tillpost_runs : figures.maintenance_runs);
      if (r.out.find("Waiting for another program to close") != std::string::npos) ++figures.tool_runs_waited;
      if (r.exit_code != 0) {
        ++figures.tool_runs_failed;
        ADD_FAILURE() << (post ? "tillpost" : "/MAINT") << " in round " << round << ": exit " << r.exit_code
                      << "\n" << r.out << r.err;
      }
    }
    figures.postings += kPostingsPerRun;
  }
  figures.lease_wait = WhereAnOpenWaitsForALease(run.Pid());

  WriteFileBytes("STOP.TXT", "");
  auto done = [] {
    if (!Exists("DOORDONE.TXT")) return false;
    const std::string text = ReadFileBytes("DOORDONE.TXT");
    return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
  };
  ASSERT_TRUE(watch.WaitUntil(done, run)) << "the door did not finish\n" << log();
  const std::string report = ReadFileBytes("DOORDONE.TXT");
  ASSERT_EQ(std::sscanf(report.c_str(), "DONE %ld %ld %ld", &figures.door_sessions, &figures.door_increments,
                        &figures.door_appends),
            3)
      << "the door stopped: " << report << "(FAIL step DOS-error)";
  EXPECT_TRUE(watch.WaitUntil([&run] { return run.Reap(); }, run)) << "dosbox did not end after the door\n" << log();

  // The door's accounts hold the start and its minutes; each one it appended
  // is there once, carried through as it wrote it.
  std::map<std::string, int> found;
  long door_minutes = 0;
  std::map<std::string, long> posted_found;
  for (const door::AccountRecord& account : accounts_testing::ReadAccounts()) {
    const std::string name = account.Name.Get();
    if (++found[name] > 1) ADD_FAILURE() << name << " twice";
    if (name.rfind("Posted ", 0) == 0) {
      posted_found[name] = account.TimeBalance.Get();
    } else if (name.rfind("Caller ", 0) == 0 || name.rfind("Dos New ", 0) == 0) {
      door_minutes += account.TimeBalance.Get();
    } else {
      ADD_FAILURE() << "an account nobody made: " << name;
    }
    if (name.rfind("Dos New ", 0) == 0) {
      door::AccountRecord made = door::InitNewAccount(name);
      made.TimeBalance = account.TimeBalance;
      made.LastTimeDeposit = account.LastTimeDeposit;
      made.LastTimeWithdraw = account.LastTimeWithdraw;
      made.LastKByteDeposit = account.LastKByteDeposit;
      made.LastKByteWithdraw = account.LastKByteWithdraw;
      EXPECT_EQ(testing_support::BytesOf(made), testing_support::BytesOf(account)) << name;
    }
  }
  figures.door_changes_lost = std::labs(100L * kCallers + figures.door_increments + figures.door_appends - door_minutes);
  for (int n = 0; n < figures.door_appends; ++n)
    if (!found.contains(Numbered("Dos New", n, 4))) ++figures.door_accounts_lost;
  for (int n = 0; n < kPosted; ++n) {
    const std::string name = Numbered("Posted", n, 3);
    if (!posted_found.contains(name))
      figures.postings_lost += 1 + posted[name] / kPostingMinutes;
    else
      figures.postings_lost += std::labs(5 + posted[name] - posted_found[name]) / kPostingMinutes;
  }
  EXPECT_FALSE(Exists("THEBANK.EXT"));

  const std::string text = figures.Text();
  std::printf("%s\n", text.c_str());
  std::ofstream(DOSBOX_FIGURES_PATH) << text << "\n";
  EXPECT_EQ(figures.door_changes_lost, 0);
  EXPECT_EQ(figures.door_accounts_lost, 0);
  EXPECT_EQ(figures.postings_lost, 0);
  EXPECT_GT(figures.door_increments, 0);
  EXPECT_GT(figures.door_appends, 0);
}

}  // namespace
