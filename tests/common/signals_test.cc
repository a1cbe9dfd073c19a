#include "common/signals.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/event_wait.h"
#include "support/process_watch.h"
#include "support/test_support.h"

namespace {


// Runs `body` in a forked child, so that its handlers and notes stay there;
// the child's wait status.
int InChild(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

int g_restores = 0;
void CountRestore() { ++g_restores; }

TEST(SignalsTest, ExitSignalsAreNotedAndASecondOneEndsAfterTheRestore) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    int status = InChild([sig] {
      common::CatchExitSignals();
      common::SetSignalRestore(CountRestore);
      common::LeaveIfAsked();  // nothing noted yet
      raise(sig);
      if (common::ExitSignal() != sig || g_restores != 0) _exit(1);
      try {
        common::LeaveIfAsked();
        _exit(2);
      } catch (const common::Interrupted& interrupted) {
        if (interrupted.ExitCode() != 128 + sig) _exit(3);
      }
      // An interrupted call is never an I/O error.
      try {
        common::ThrowSystemError(EINTR, "THEBANK.EXT");
      } catch (const common::Interrupted&) {
      } catch (...) {
        _exit(4);
      }
      raise(sig);
      _exit(5);  // not reached
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << sig << " status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
  }
}

TEST(SignalsTest, AnIgnoredExitSignalStaysIgnored) {
  int status = InChild([] {
    signal(SIGHUP, SIG_IGN);
    common::CatchExitSignals();
    raise(SIGHUP);
    _exit(common::ExitSignal() == 0 ? 0 : 1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A sleep ends at the signal, not at its length: the signal is sent once
// the child is seen asleep.
TEST(SignalsTest, ASleepEndsAtAnExitSignal) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t sleeper = fork();
  if (sleeper == 0) {
    common::CatchExitSignals();
    try {
      common::SleepUnlessAsked(2 * testing_support::kHangGuard);
    } catch (const common::Interrupted& interrupted) {
      _exit(interrupted.ExitCode());
    }
    _exit(1);
  }
  EXPECT_TRUE(testing_support::WaitUntil([&] { return testing_support::Sleeping(sleeper); }));
  kill(sleeper, SIGTERM);
  int status = 0;
  waitpid(sleeper, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - start, testing_support::kHangGuard);
}

}  // namespace
