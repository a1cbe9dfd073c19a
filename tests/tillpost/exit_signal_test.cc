// SIGINT, SIGTERM and SIGHUP while tillpost or the maintenance run is blocked
// (here in the wait for the writer lock): it leaves with 128 + the signal,
// through the same clean-up as at any wait, and nothing has changed.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door/config_file.h"
#include "door/writer_lock.h"
#include "support/accounts_support.h"
#include "support/board_support.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

struct Ending {
  int exit_code = -1;  // -1 when a signal ended it, -2 when it did not end
  std::string out;
};

// Starts `program` with `args`, waits until its output holds `cue`, sends
// `sig` and waits (bounded) for its end.
Ending SignalWhenItSays(const std::vector<const char*>& command, const std::string& cue, int sig) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    std::vector<char*> argv;
    for (const char* word : command) argv.push_back(const_cast<char*>(word));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  Ending ending;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool sent = false;
  for (;;) {
    if (!sent && ending.out.find(cue) != std::string::npos) {
      kill(pid, sig);
      sent = true;
    }
    pollfd p{out[0], POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline) break;
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    ending.out.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    usleep(10 * 1000);
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ending.exit_code = -2;
    return ending;
  }
  ending.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ending;
}

// The board files a maintenance run reads before it takes the lock.
void WriteBoard() { testing_support::WriteBoardFiles({"Ann"}); }

TEST(ExitSignalTest, ABlockedRunLeavesWithTheSignalAndChangesNothing) {
  const struct {
    const char* what;
    std::vector<const char*> command;
  } runs[] = {
      {"tillpost", {TILLPOST_PATH}},
      {"maintenance run", {TILLKEEP_PATH, "./", "/MAINT"}},
  };
  for (const auto& run : runs) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(run.what) + ", signal " + std::to_string(sig));
      testing_support::ScratchDir dir;
      WriteBoard();
      const std::string accounts = accounts_testing::BytesOf(accounts_testing::DoorAccount("Ann", 1));
      WriteFileBytes("DEPOSIT.DAT", accounts);
      WriteFileBytes("THEBANK.EXT", "Ann:2\r\n");
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename().string());
      auto holder = std::make_unique<door::WriterLock>();
      const Ending ending = SignalWhenItSays(run.command, std::string(door::kLockWaitMessage), sig);
      holder.reset();
      EXPECT_EQ(ending.exit_code, 128 + sig) << ending.out;
      EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), accounts);
      EXPECT_EQ(ReadFileBytes("THEBANK.EXT"), "Ann:2\r\n");
      // Nothing beside the board's files but the lock.
      for (const auto& entry : std::filesystem::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "DEPOSIT.LCK" || std::find(names.begin(), names.end(), name) != names.end()) << name;
      }
    }
  }
}

}  // namespace
