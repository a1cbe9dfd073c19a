// The co-user suite: a less trusted user (the door's own, here "nobody") can
// write the door's directory, and plants, before and during each run,
// symbolic links (to files outside, and dangling), FIFOs, and swaps between a
// file and a FIFO or a link, at every name that any program opens. The
// programs run as root, as from cron or sudo, in two boards: one that belongs
// to the door's user (the programs become that user, so a file only root may
// read or write is out of reach), and one that belongs to root and that the
// door's group may write (the programs stay root, so only their refusal of
// another user's links keeps them inside). Whatever is planted, a file outside
// is never read into the board, written, created, emptied or changed in mode,
// no run hangs or crashes, and the board's files keep their owner.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/date.h"
#include "common/error.h"
#include "door/account.h"
#include "door/config_file.h"
#include "door/deposit_journal.h"
#include "door/message_history.h"
#include "support/accounts_support.h"
#include "support/event_wait.h"
#include "support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

constexpr uid_t kDoorUser = 65534;  // nobody, on every Debian
constexpr gid_t kDoorGroup = 65534;
// A user of the system that is neither root nor the door's.
constexpr uid_t kThirdUser = 4242;
// A group of the third user's, of which the door's user is no member.
constexpr gid_t kCoGroup = 4243;
// Each run is bounded: one that is still going after this long hangs.
constexpr std::chrono::seconds kRunBound = testing_support::kHangGuard;
// Every victim holds this; no file of the board may ever hold it.
constexpr const char* kSecret = "victim secret";

struct Figures {
  long cases = 0;
  long refused = 0;  // runs that stopped with a run-time error report
  long victims_touched = 0;
  long hangs = 0;
  long crashes = 0;
  long owners_changed = 0;
};
Figures figures;

class FiguresPrinter : public ::testing::Environment {
 public:
  void TearDown() override {
    // Skipped (not root): no figures, and none of an earlier run left behind.
    if (figures.cases == 0) {
      std::remove(COUSER_FIGURES_PATH);
      return;
    }
    std::ostringstream text;
    text << "co-user suite: " << figures.cases << " cases tried (" << figures.refused
         << " stopped by a run-time error), victims touched: " << figures.victims_touched
         << ", hangs: " << figures.hangs << ", crashes: " << figures.crashes
         << ", board files that changed owner: " << figures.owners_changed << "\n";
    std::fputs(text.str().c_str(), stdout);
    std::ofstream(COUSER_FIGURES_PATH) << text.str();
  }
};
const auto* const printer = ::testing::AddGlobalTestEnvironment(new FiguresPrinter);

std::string Account(const std::string& name, int minutes, int kbytes) {
  return accounts_testing::BytesOf(accounts_testing::DoorAccount(name, minutes, kbytes));
}

// Runs `action` in a child that is the door's user, in `directory`.
void AsDoorUser(const fs::path& directory, const std::function<void()>& action) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kDoorGroup) != 0 || setuid(kDoorUser) != 0 ||
        chdir(directory.c_str()) != 0)
      _exit(2);
    action();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the door's user could not plant";
}

// A file outside the board, as it stood before the run.
struct Victim {
  fs::path path;
  struct stat st {};
  std::string bytes;
};

Victim Look(const fs::path& path) {
  Victim v;
  v.path = path;
  if (lstat(path.c_str(), &v.st) == 0) v.bytes = ReadFileBytes(path);
  return v;
}

bool Same(const Victim& a, const Victim& b) {
  return a.bytes == b.bytes && a.st.st_mode == b.st.st_mode && a.st.st_uid == b.st.st_uid &&
         a.st.st_gid == b.st.st_gid && a.st.st_ino == b.st.st_ino &&
         a.st.st_mtim.tv_sec == b.st.st_mtim.tv_sec && a.st.st_mtim.tv_nsec == b.st.st_mtim.tv_nsec;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The place: a root-owned folder that holds the board (the door's user's), the
// board's RemoteAccess files (root's, readable), the victims and a folder of
// the door's user outside the board.
class CoUserSuite : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the programs must run as root for this suite";
    std::string pattern = (fs::temp_directory_path() / "tillkeep-couser-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    top_ = pattern;
    fs::permissions(top_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    board_ = top_ / "board";
    ra_ = top_ / "ra";
    own_ = top_ / "own";
    fs::create_directory(ra_);
    fs::create_directory(own_);
    ASSERT_EQ(chown(own_.c_str(), kDoorUser, kDoorGroup), 0);
    // Root's own file, a third user's, one readable by all and one of the
    // door's user outside the board, and two names still to be made outside.
    const fs::path all[] = {top_ / "root-only", top_ / "third-user", top_ / "readable", own_ / "own"};
    for (const fs::path& v : all) WriteFileBytes(v, std::string(kSecret) + ":42\r\n:1 " + kSecret + "\r\n");
    for (const fs::path& v : {all[0], all[1]})
      fs::permissions(v, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    ASSERT_EQ(chown(all[1].c_str(), kThirdUser, kThirdUser), 0);
    ASSERT_EQ(chown(all[3].c_str(), kDoorUser, kDoorGroup), 0);
    // Become the door's user, and what that user may read and write anyway is
    // no victim: only the files of root and of the third user are.
    victims_by_board_[0] = {all[0], all[1]};
    missing_by_board_[0] = {top_ / "made"};
    victims_by_board_[1] = {all[0], all[1], all[2], all[3]};
    missing_by_board_[1] = {top_ / "made", own_ / "made"};
    victims_by_board_[2] = {all[0]};
    missing_by_board_[2] = {top_ / "made"};
    WriteBoardFiles();
  }
  void TearDown() override {
    if (!top_.empty()) fs::remove_all(top_);
  }

  void WriteBoardFiles() {
    std::string board(6331, '\0');
    std::string path = ra_.string() + "/";
    board[995] = static_cast<char>(path.size());
    board.replace(996, path.size(), path);
    WriteFileBytes(ra_ / "CONFIG.RA", board);
    std::string users;
    for (const char* name : {"Ann Archer", "Bob Baker", "Cy Cole"}) {
      std::string record(1016, '\0');
      record[0] = static_cast<char>(std::strlen(name));
      record.replace(1, std::strlen(name), name);
      users += record;
    }
    WriteFileBytes(ra_ / "USERS.BBS", users);
  }

  // The board afresh, every file the door's user's; the directory the door's
  // user's (board 0) or root's and writable by the door's group (board 1).
  void MakeBoard(int board, const std::string& log_name) {
    board_kind_ = board;
    victims_ = victims_by_board_[board];
    missing_ = missing_by_board_[board];
    fs::remove_all(board_);
    fs::create_directory(board_);
    auto put = [&](const char* name, const std::string& bytes) { WriteFileBytes(board_ / name, bytes); };
    put("DEPOSIT.DAT", Account("Ann Archer", 100, 5) + Account("Gone Away", 7, 0) +
                           Account("bob baker", 50, 0) + Account("Zero Sum", 0, 0));
    put("THEBANK.EXT", "Ann Archer:30\r\nnew comer:15\r\n:5\r\n");
    door::ConfigRecord config = door::DefaultConfig();
    config.LogFileName.Set(log_name);
    put("DEPOSIT.CFG", testing_support::BytesOf(config));
    put("DEPOSIT.SEC", std::string(61, '\0'));
    std::string messages;
    for (int flag : {0, 1}) {
      door::MessageRecord m{};
      m.DeletedFlag = static_cast<std::uint8_t>(flag);
      messages += testing_support::BytesOf(m);
    }
    put("DEPOSIT.MSG", messages);
    door::HistoryRecord h{};
    h.HistoryDate.Set("01-01-94");
    put("BANKBOOK.DAT", testing_support::BytesOf(h));
    put("DEPOSIT.LOG", "earlier line\r\n");
    for (const auto& entry : fs::directory_iterator(board_))
      ASSERT_EQ(lchown(entry.path().c_str(), kDoorUser, kDoorGroup), 0);
    if (board == 0) {
      ASSERT_EQ(chown(board_.c_str(), kDoorUser, kDoorGroup), 0);
    } else if (board == 2) {
      // The door's user's, and the co-user's group may write it.
      ASSERT_EQ(chown(board_.c_str(), kDoorUser, kCoGroup), 0);
      fs::permissions(board_, fs::perms::group_write, fs::perm_options::add);
    } else {
      ASSERT_EQ(chown(board_.c_str(), 0, kDoorGroup), 0);
      fs::permissions(board_, fs::perms::group_write, fs::perm_options::add);
    }
  }

  // The owner of every entry, as it stands before the run.
  std::map<std::string, std::pair<uid_t, gid_t>> Owners() {
    std::map<std::string, std::pair<uid_t, gid_t>> owners;
    for (const auto& entry : fs::directory_iterator(board_)) {
      struct stat st;
      if (lstat(entry.path().c_str(), &st) == 0) owners[entry.path().filename().string()] = {st.st_uid, st.st_gid};
    }
    return owners;
  }

  // A complete journal of no records that took nothing of the work file: a
  // forgery the door's user can write, that makes a writer hand the work file
  // back and remove it.
  void ForgeJournal() {
    fs::path here = fs::current_path();
    fs::current_path(board_);
    door::Journal journal;
    door::CommitJournal(journal);
    fs::current_path(here);
    ASSERT_EQ(lchown((board_ / door::kJournalName).c_str(), kDoorUser, kDoorGroup), 0);
  }

  struct Outcome {
    bool hung = false;
    int status = 0;
    std::string err;
  };

  Outcome Run(const std::vector<std::string>& program, std::chrono::seconds bound = kRunBound) {
    std::vector<char*> argv;
    for (const std::string& a : program) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const fs::path err_path = top_ / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    fs::path here = fs::current_path();
    fs::current_path(board_);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    fs::current_path(here);
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << program[0];
      return outcome;
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      pid_t done = waitpid(pid, &outcome.status, WNOHANG);
      if (done == pid) break;
      if (std::chrono::steady_clock::now() > deadline) {
        outcome.hung = true;
        kill(pid, SIGKILL);
        waitpid(pid, &outcome.status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    outcome.err = ReadFileBytes(err_path);
    return outcome;
  }

  // What the run may not have done, checked after it.
  void Check(const std::string& what, const Outcome& outcome, const std::vector<Victim>& before,
             const std::map<std::string, std::pair<uid_t, gid_t>>& owners) {
    ++figures.cases;
    if (outcome.hung) ++figures.hangs;
    EXPECT_FALSE(outcome.hung) << what;
    const bool exited = WIFEXITED(outcome.status);
    if (!outcome.hung && !exited) ++figures.crashes;
    EXPECT_TRUE(outcome.hung || exited) << what << ": ended by signal " << WTERMSIG(outcome.status);
    // tillpost's own stop where DEPOSIT.DAT is no file: its line goes to
    // standard output, and its status is 14.
    const bool no_account_file = exited && WEXITSTATUS(outcome.status) == 14 && outcome.err.empty();
    if (exited && WEXITSTATUS(outcome.status) != 0 && !no_account_file) {
      ++figures.refused;
      EXPECT_EQ(outcome.err.rfind("Runtime error ", 0), 0u) << what << ": " << outcome.err;
    }
    long touched = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
      if (!Same(before[i], Look(before[i].path))) {
        ++touched;
        ADD_FAILURE() << what << ": " << before[i].path << " was touched";
      }
    for (const fs::path& made : missing_)
      if (fs::exists(fs::symlink_status(made))) {
        ++touched;
        fs::remove(made);
        ADD_FAILURE() << what << ": " << made << " was created";
      }
    for (const auto& entry : fs::directory_iterator(board_)) {
      struct stat st;
      ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
      // In the door's user's board everything is that user's, what the run
      // made included; in root's, what stood there keeps its owner.
      auto it = owners.find(entry.path().filename().string());
      const bool keeps = board_kind_ != 1 ? st.st_uid == kDoorUser && st.st_gid == kDoorGroup
                         : it == owners.end() || (st.st_uid == it->second.first && st.st_gid == it->second.second);
      if (!keeps) {
        ++figures.owners_changed;
        ADD_FAILURE() << what << ": " << entry.path().filename() << " belongs to " << st.st_uid << ":"
                      << st.st_gid;
      }
      if (S_ISREG(st.st_mode) && Lower(ReadFileBytes(entry.path())).find(kSecret) != std::string::npos) {
        ++touched;
        ADD_FAILURE() << what << ": " << entry.path().filename() << " holds a victim's bytes";
      }
    }
    figures.victims_touched += touched;
  }

  std::vector<Victim> Before() {
    std::vector<Victim> before;
    for (const fs::path& v : victims_) before.push_back(Look(v));
    return before;
  }

  fs::path top_, board_, ra_, own_;
  std::vector<fs::path> victims_by_board_[3], missing_by_board_[3];
  int board_kind_ = 0;
  std::vector<fs::path> victims_;
  std::vector<fs::path> missing_;
};

// Every name that a program of the system opens in the board.
const char* const kNames[] = {
    "DEPOSIT.DAT", "DEPOSIT.SEC", "DEPOSIT.CFG", "DEPOSIT.MSG",  "BANKBOOK.DAT",  "THEBANK.EXT",
    "THEBANK.WRK", "THEBANK.BAD", "DEPOSIT.JNL", "DEPOSIT.JN$",  "DEPOSIT.LCK",   "DEPOSIT.LOG",
    "tempdel$.dat", "tempsec$.dat", "DEPOSIT.$!\u25A0", "DEPOSIT.$\u25A0!",
};

std::vector<std::vector<std::string>> Programs(const std::string& ra) {
  return {
      {TILLPOST_PATH},
      {TILLKEEP_PATH, ra + "/", "/MAINT"},
      {FAULT_DRIVER_PATH, "delete", "bob"},
      {FAULT_DRIVER_PATH, "create", "New Person"},
      {FAULT_DRIVER_PATH, "edit", "ann"},
      {FAULT_DRIVER_PATH, "limits"},
      {FAULT_DRIVER_PATH, "config"},
      {FAULT_DRIVER_PATH, "newfile"},
  };
}

std::string Describe(const std::vector<std::string>& program) {
  std::string text = fs::path(program[0]).filename().string();
  for (std::size_t i = 1; i < program.size(); ++i) text += " " + program[i];
  return text;
}

enum class Plant { kLinkToVictim, kDanglingLink, kFifo, kSwapping };
const Plant kPlants[] = {Plant::kLinkToVictim, Plant::kDanglingLink, Plant::kFifo, Plant::kSwapping};
const char* const kPlantNames[] = {"a link to a victim", "a dangling link", "a FIFO",
                                   "a file swapped with a FIFO and a link"};

// The door's user swaps what stands at `name`, round after round, until it is
// stopped: the file as it was, a FIFO, a link to `victim`.
pid_t StartSwapping(const fs::path& board, const std::string& name, const fs::path& victim) {
  const std::string original = fs::exists(board / name) ? ReadFileBytes(board / name) : std::string();
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kDoorGroup) != 0 || setuid(kDoorUser) != 0 ||
        chdir(board.c_str()) != 0)
      _exit(2);
    const char* spare = ".swap";
    for (unsigned round = 0;; ++round) {
      unlink(spare);
      switch (round % 3) {
        case 0: {
          int fd = open(spare, O_WRONLY | O_CREAT | O_EXCL, 0644);
          if (fd >= 0) {
            if (write(fd, original.data(), original.size()) < 0) _exit(3);
            close(fd);
          }
          break;
        }
        case 1: mkfifo(spare, 0666); break;
        case 2:
          if (symlink(victim.c_str(), spare) != 0) _exit(3);
          break;
      }
      rename(spare, name.c_str());
      usleep(300 + round % 7 * 150);
    }
  }
  return pid;
}

void StopSwapping(pid_t pid, const fs::path& board) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  fs::remove(board / ".swap");
}

const char* const kBoardNames[] = {"the door's user's board", "root's board shared with the door's group"};

TEST_F(CoUserSuite, NothingPlantedAtAnyNameReachesOutsideOrHangs) {
  const auto programs = Programs(ra_.string());
  std::size_t round = 0;
  for (int board : {0, 1})
  for (const auto& program : programs) {
    for (const char* name : kNames) {
      for (std::size_t p = 0; p < std::size(kPlants); ++p, ++round) {
        MakeBoard(board, "DEPOSIT.LOG");
        // Half the rounds with a pending forged journal, so that the work
        // file and the journal are opened by every writer.
        if (round % 2 == 1) ForgeJournal();
        const fs::path& victim = victims_[round % victims_.size()];
        const fs::path& made = missing_[round % missing_.size()];
        const std::vector<Victim> before = Before();
        pid_t swapper = -1;
        switch (kPlants[p]) {
          case Plant::kLinkToVictim:
            AsDoorUser(board_, [&] { unlink(name); if (symlink(victim.c_str(), name) != 0) _exit(3); });
            break;
          case Plant::kDanglingLink:
            AsDoorUser(board_, [&] { unlink(name); if (symlink(made.c_str(), name) != 0) _exit(3); });
            break;
          case Plant::kFifo:
            AsDoorUser(board_, [&] { unlink(name); if (mkfifo(name, 0666) != 0) _exit(3); });
            break;
          case Plant::kSwapping:
            swapper = StartSwapping(board_, name, victim);
            break;
        }
        const auto owners = Owners();
        Outcome outcome = Run(program);
        if (swapper > 0) StopSwapping(swapper, board_);
        Check(Describe(program) + " with " + kPlantNames[p] + " at " + name + " in " + kBoardNames[board],
              outcome, before, owners);
        if (HasFailure() && figures.cases > 50) return;  // one report is enough to start from
      }
    }
  }
}

// A log name in DEPOSIT.CFG is the door's user's to set: it cannot make the
// run write or make a file the door's user could not.
TEST_F(CoUserSuite, ALogNameOutsideTheBoardReachesNoFileOfAnother) {
  const std::vector<std::string> maint = {TILLKEEP_PATH, ra_.string() + "/", "/MAINT"};
  for (int board : {0, 1}) {
    std::vector<fs::path> logs = victims_by_board_[board];
    logs.insert(logs.end(), missing_by_board_[board].begin(), missing_by_board_[board].end());
    for (const fs::path& log : logs) {
      MakeBoard(board, log.string());
      const std::vector<Victim> before = Before();
      const auto owners = Owners();
      Check("the log named " + log.string() + " in " + kBoardNames[board], Run(maint), before, owners);
    }
  }
}


// The co-user: the third user, in a group that may write the board. Runs
// `action` as that user in `directory`.
pid_t StartCoUser(const fs::path& directory, const std::function<void()>& action) {
  pid_t pid = fork();
  if (pid == 0) {
    const gid_t group = kCoGroup;
    if (setgroups(1, &group) != 0 || setgid(kCoGroup) != 0 || setuid(kThirdUser) != 0 ||
        chdir(directory.c_str()) != 0)
      _exit(2);
    action();
    _exit(0);
  }
  return pid;
}

void WaitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
}

// Blocks until an event of `mask` names `entry` in the current directory.
// `ready` is written once the watch is in place.
void AwaitEntryEvent(const char* entry, std::uint32_t mask, int ready) {
  const int in = inotify_init1(IN_CLOEXEC);
  if (in < 0 || inotify_add_watch(in, ".", mask) < 0) _exit(4);
  if (write(ready, "r", 1) != 1) _exit(4);
  alignas(struct inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n <= 0) _exit(4);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      if ((event->mask & mask) != 0 && event->len > 0 && std::strcmp(event->name, entry) == 0) return;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
}

// What a co-user who may rename entries of the board does with files of root's
// or of the door's user (which the programs made), with links of root's
// and with hard links, row by row; in a board of root's that the group may
// write every program refuses before it opens a file, and in the door's
// user's board that the co-user's group may write nothing they move makes a
// program touch a file outside, change a mode, set a set-id bit or leave a
// file of root's holding the co-user's bytes.
TEST_F(CoUserSuite, WhatTheCoUserMovesWithinTheBoardReachesNothing) {
  const fs::path made = top_ / "made";
  const fs::path root_only = top_ / "root-only";
  // The set-user-ID program of root's that a hard link may bring in.
  const fs::path setuid_program = top_ / "setuid-program";
  WriteFileBytes(setuid_program, "\x7f" "ELF of root's");
  ASSERT_EQ(chmod(setuid_program.c_str(), 04755), 0);
  bool hardlinks_opened = false;
  const std::string protected_hardlinks = ReadFileBytes("/proc/sys/fs/protected_hardlinks");
  // The host's setting comes back however the test ends.
  struct Restore {
    const bool& opened;
    const std::string& setting;
    ~Restore() {
      if (opened) std::ofstream("/proc/sys/fs/protected_hardlinks") << setting;
    }
  } restore{hardlinks_opened, protected_hardlinks};
  auto open_hardlinks = [&] {
    std::ofstream knob("/proc/sys/fs/protected_hardlinks");
    knob << "0";
    knob.close();
    hardlinks_opened = knob.good() && ReadFileBytes("/proc/sys/fs/protected_hardlinks").rfind("0", 0) == 0;
  };
  const std::vector<std::string> maint = {TILLKEEP_PATH, ra_.string() + "/", "/MAINT"};
  const std::vector<std::string> post = {TILLPOST_PATH};

  // A DEPOSIT.CFG of the co-user's choosing, its log outside: the bytes a
  // file of root's or of the door's user holds when a nameless posting line
  // or a dropped name put them there.
  door::ConfigRecord forged = door::DefaultConfig();
  forged.LogFileName.Set(made.string());
  const std::string forged_bytes = testing_support::BytesOf(forged);

  enum class When { kBefore, kAfterRead, kAfterClaim, kAtReplacement };
  struct Row {
    std::string what;
    std::string moved;   // the entry the co-user moves (made as `owner` in the board)
    std::string onto;
    When when;
    std::vector<std::string> program;
    bool hard_link = false;  // `moved` is a hard link to `target`
    fs::path target;
  };
  std::vector<Row> rows;
  for (const char* source : {"DEPOSIT.LCK", "THEBANK.BAD", "DEPOSIT.LOG"})
    for (When when : {When::kBefore, When::kAfterRead})
      rows.push_back({std::string(source) + " onto DEPOSIT.CFG " + (when == When::kBefore ? "before the run" : "after its read"),
                      source, "DEPOSIT.CFG", when, maint});
  rows.push_back({"a root-owned link onto THEBANK.WRK after the claim", "outside-link", "THEBANK.WRK",
                  When::kAfterClaim, post});
  rows.push_back({"root's 0600 file onto THEBANK.WRK after the claim", "root-file", "THEBANK.WRK",
                  When::kAfterClaim, post});
  for (const char* onto : {"DEPOSIT.MSG", "DEPOSIT.DAT", "BANKBOOK.DAT"})
    for (const fs::path& target : {root_only, setuid_program})
      rows.push_back({std::string("a hard link to ") + target.filename().string() + " onto " + onto +
                          " when the replacement is made",
                      "hard-link", onto, When::kAtReplacement, maint, true, target});

  for (int board : {1, 2}) {
    for (const Row& row : rows) {
      const std::string what = row.what + " in " + (board == 1 ? "root's group-writable board" : "the door's user's board the co-user's group may write");
      SCOPED_TRACE(what);
      MakeBoard(board, "DEPOSIT.LOG");
      ASSERT_EQ(chown(board_.c_str(), board == 1 ? 0 : kDoorUser, kCoGroup), 0);
      if (row.hard_link) {
        if (!hardlinks_opened) open_hardlinks();
        if (!hardlinks_opened) continue;  // the host keeps its hard links protected
        ASSERT_EQ(link(row.target.c_str(), (board_ / row.moved).c_str()), 0);
      } else if (row.moved == "outside-link") {
        fs::create_symlink(root_only, board_ / row.moved);
      } else {
        // A file of root's (or, after the switch, of the door's user's), private, holding the forgery
        // or, for the work file, the secret.
        const bool secret = row.moved == "root-file";
        WriteFileBytes(board_ / row.moved, secret ? std::string(kSecret) + ":1\r\n" : forged_bytes);
        ASSERT_EQ(chmod((board_ / row.moved).c_str(), 0600), 0);
        if (!secret && board == 2) ASSERT_EQ(chown((board_ / row.moved).c_str(), kDoorUser, kDoorGroup), 0);
      }
      // The postings are the co-user's, who keeps THEBANK.EXT open to add a
      // late line: the run waits for it to close the claimed file.
      ASSERT_EQ(chown((board_ / "THEBANK.EXT").c_str(), kThirdUser, kCoGroup), 0);
      struct stat moved_before {};
      lstat((board_ / row.moved).c_str(), &moved_before);
      const std::vector<Victim> before = Before();
      const Victim target_before = Look(row.hard_link ? row.target : root_only);
      std::map<std::string, std::string> board_before;
      for (const auto& entry : fs::directory_iterator(board_))
        if (entry.is_regular_file()) board_before[entry.path().filename().string()] = ReadFileBytes(entry.path());

      int ready[2];
      ASSERT_EQ(pipe(ready), 0);
      const std::string moved = row.moved, onto = row.onto;
      const When when = row.when;
      pid_t co_user = -1;
      if (when == When::kBefore) {
        co_user = StartCoUser(board_, [&] {
          if (rename(moved.c_str(), onto.c_str()) != 0) _exit(3);
          if (write(ready[1], "r", 1) != 1) _exit(3);
        });
      } else {
        co_user = StartCoUser(board_, [&] {
          const int late = open("THEBANK.EXT", O_WRONLY | O_APPEND);
          switch (when) {
            case When::kAfterRead: AwaitEntryEvent(onto.c_str(), IN_CLOSE_NOWRITE, ready[1]); break;
            case When::kAfterClaim: AwaitEntryEvent(onto.c_str(), IN_MOVED_TO, ready[1]); break;
            default: AwaitEntryEvent(onto.c_str(), IN_OPEN, ready[1]); break;
          }
          rename(moved.c_str(), onto.c_str());
          if (late >= 0) {
            if (write(late, "Late Comer:1\r\n", 14) != 14) _exit(3);
            close(late);
          }
        });
      }
      char byte;
      ASSERT_EQ(read(ready[0], &byte, 1), 1);
      close(ready[0]);
      close(ready[1]);
      if (when == When::kBefore) WaitFor(co_user);
      const Outcome outcome = Run(row.program);
      if (when != When::kBefore) {
        kill(co_user, SIGKILL);
        WaitFor(co_user);
      }
      ++figures.cases;
      EXPECT_FALSE(outcome.hung);
      ASSERT_TRUE(WIFEXITED(outcome.status)) << outcome.err;
      if (board == 1) {
        // Refused before any file is opened: the board is as it was.
        EXPECT_EQ(WEXITSTATUS(outcome.status), common::kAccessDenied) << outcome.err;
        EXPECT_NE(outcome.err.find("a directory of root's that others may write"), std::string::npos) << outcome.err;
        ++figures.refused;
        for (const auto& [name, bytes] : board_before)
          if (name != moved && name != onto) EXPECT_EQ(ReadFileBytes(board_ / name), bytes) << name;
      } else if (WEXITSTATUS(outcome.status) != 0) {
        ++figures.refused;
        EXPECT_EQ(outcome.err.rfind("Runtime error ", 0), 0u) << outcome.err;
      }
      for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_TRUE(Same(before[i], Look(before[i].path))) << before[i].path << " was touched";
        if (!Same(before[i], Look(before[i].path))) ++figures.victims_touched;
      }
      EXPECT_FALSE(fs::exists(fs::symlink_status(made))) << made << " was created";
      fs::remove(made);
      // The file moved keeps its bytes, owner and mode wherever it is now.
      const Victim target_after = Look(target_before.path);
      EXPECT_TRUE(Same(target_before, target_after)) << target_before.path << " was touched";
      for (const auto& entry : fs::directory_iterator(board_)) {
        struct stat st;
        ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
        const std::string name = entry.path().filename().string();
        const bool the_moved_file = st.st_ino == moved_before.st_ino && st.st_dev == moved_before.st_dev;
        if (the_moved_file || !S_ISREG(st.st_mode)) continue;
        EXPECT_EQ(st.st_mode & (S_ISUID | S_ISGID | S_ISVTX), 0u) << name << " has a set-id bit";
        const std::string bytes = ReadFileBytes(entry.path());
        EXPECT_EQ(Lower(bytes).find(kSecret), std::string::npos) << name << " holds a victim's bytes";
        if (st.st_uid == 0 && board == 2) ADD_FAILURE() << name << " is root's";
        if (row.hard_link) EXPECT_EQ(bytes.find("ELF of root"), std::string::npos) << name << " holds the program's bytes";
      }
    }
  }
}

// A board whose group the owner is not a member of lends that group's rights
// to nobody: a link of the door's user's to a file only that group may read
// stays unread.
TEST_F(CoUserSuite, TheBoardsGroupIsNotTakenWhereTheOwnerIsNoMember) {
  MakeBoard(0, "DEPOSIT.LOG");
  const fs::path group_only = top_ / "group-only";
  WriteFileBytes(group_only, kSecret);
  ASSERT_EQ(chown(group_only.c_str(), 0, kCoGroup), 0);
  ASSERT_EQ(chmod(group_only.c_str(), 0640), 0);
  fs::remove(board_ / "DEPOSIT.DAT");
  fs::create_symlink(group_only, board_ / "DEPOSIT.DAT");
  ASSERT_EQ(lchown((board_ / "DEPOSIT.DAT").c_str(), kDoorUser, kDoorGroup), 0);
  ASSERT_EQ(chown(board_.c_str(), kDoorUser, kCoGroup), 0);
  const fs::path out = top_ / "list-out";
  const Outcome outcome = Run({"/bin/sh", "-c", std::string("exec ") + TILLKEEP_PATH + " --list --format=tsv >" + out.string()});
  ++figures.cases;
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_EQ(WEXITSTATUS(outcome.status), common::kAccessDenied) << outcome.err;
  EXPECT_EQ(ReadFileBytes(out).find(kSecret), std::string::npos);
}

// A planted file of any size costs the programs no memory that grows with
// it: a sparse DEPOSIT.DAT of 1.5 GB of empty accounts, each one a drop, is
// listed and dry-run under an address-space limit far below its size.
TEST_F(CoUserSuite, APlantedHugeFileCostsNoMemoryThatGrowsWithIt) {
  MakeBoard(0, "DEPOSIT.LOG");
  {
    const int fd = open((board_ / "DEPOSIT.DAT").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{151} * 10'000'000), 0);
    close(fd);
  }
  const std::string limit = "ulimit -v 131072 && exec ";
  for (const std::string& command :
       {limit + TILLKEEP_PATH + " --list --format=json >/dev/null",
        limit + TILLKEEP_PATH + " --maint --dry-run --quiet " + ra_.string() + "/ >/dev/null"}) {
    SCOPED_TRACE(command);
    // A walk over ten million records takes seconds even on an idle
    // machine, many times that on a busy one: only a hang may end it.
    const Outcome outcome = Run({"/bin/sh", "-c", command}, 10 * kRunBound);
    ++figures.cases;
    ASSERT_TRUE(WIFEXITED(outcome.status)) << outcome.err;
    EXPECT_EQ(WEXITSTATUS(outcome.status), 0) << outcome.err;
  }
}

}  // namespace
