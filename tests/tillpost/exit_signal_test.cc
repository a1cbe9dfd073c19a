// SIGINT, SIGTERM and SIGHUP while tillpost or the maintenance run is blocked
// (here in the wait for the writer lock): it leaves with 128 + the signal,
// through the same clean-up as at any wait, and nothing has changed.

#include <algorithm>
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
#include "support/child_program.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// Starts `command`, waits until its output holds `cue`, sends `sig` and
// waits for its end.
testing_support::RunResult SignalWhenItSays(const std::vector<std::string>& command, std::string_view cue,
                                            int sig) {
  testing_support::ChildProgram run(command.front(), {command.begin() + 1, command.end()});
  EXPECT_TRUE(run.WaitForOutput(cue)) << run.Output();
  kill(run.Pid(), sig);
  return run.Finish();
}

// The board files a maintenance run reads before it takes the lock.
void WriteBoard() { testing_support::WriteBoardFiles({"Ann"}); }

TEST(ExitSignalTest, ABlockedRunLeavesWithTheSignalAndChangesNothing) {
  const struct {
    const char* what;
    std::vector<std::string> command;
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
      const testing_support::RunResult ending = SignalWhenItSays(run.command, door::kLockWaitMessage, sig);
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
