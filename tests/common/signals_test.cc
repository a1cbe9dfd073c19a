#include "common/signals.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csetjmp>
#include <csignal>
#include <functional>

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/record_file.h"
#include "support/test_support.h"

namespace {

using testing_support::ErrorCodeOf;
using testing_support::PatternBytes;
using testing_support::RawRecord;
using testing_support::RawRecordOf;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;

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

// A sleep ends at the signal, not at its length.
TEST(SignalsTest, ASleepEndsAtAnExitSignal) {
  const auto start = std::chrono::steady_clock::now();
  int status = InChild([] {
    common::CatchExitSignals();
    const pid_t parent_of_alarm = getpid();
    if (fork() == 0) {
      usleep(100 * 1000);
      kill(parent_of_alarm, SIGTERM);
      _exit(0);
    }
    try {
      common::SleepUnlessAsked(std::chrono::seconds(30));
    } catch (const common::Interrupted& interrupted) {
      _exit(interrupted.ExitCode());
    }
    _exit(1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

int g_bus_seen = 0;
void OnBusBefore(int) { _exit(40 + ++g_bus_seen); }

// While a mapped write catches its own faults, a SIGBUS from elsewhere still
// reaches the handler that was there before (the terminal guard's, in the
// editor), or the default end; after the write that handler is back.
TEST(SignalsTest, ASigbusThatIsNotTheMappingsGoesOnToTheHandlerBefore) {
  int status = InChild([] {
    signal(SIGBUS, OnBusBefore);
    char region[64];
    sigjmp_buf jump;
    if (sigsetjmp(jump, 0) != 0) _exit(1);  // must not jump
    common::MappingFaultCatch fault_catch(region, sizeof region, &jump);
    raise(SIGBUS);
    _exit(2);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 41);

  status = InChild([] {
    // No handler before: the default end (the sanitizer build has one of
    // its own installed at start).
    signal(SIGBUS, SIG_DFL);
    char region[64];
    sigjmp_buf jump;
    if (sigsetjmp(jump, 0) != 0) _exit(1);
    common::MappingFaultCatch fault_catch(region, sizeof region, &jump);
    raise(SIGBUS);
    _exit(2);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGBUS);

  status = InChild([] {
    ScratchDir dir;
    signal(SIGBUS, OnBusBefore);
    using Record = RawRecord<10>;
    WriteFileBytes("DEPOSIT.DAT", PatternBytes(100000, 1));
    auto file = common::RecordFile<Record>::Open("DEPOSIT.DAT");
    const Record record = RawRecordOf<10>(PatternBytes(10, 7));
    // The file cut under the mapping: its own fault, error 101.
    const int code = ErrorCodeOf([&] {
      file.WriteMapped(2, [&](std::size_t i) {
        if (i == 1 && truncate("DEPOSIT.DAT", 0) != 0) _exit(3);
        return common::PlacedRecord<Record>{i == 0 ? 0 : 9999, &record};
      });
    });
    if (code != common::kDiskWriteError) _exit(4);
    raise(SIGBUS);
    _exit(5);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 41);
}

}  // namespace
