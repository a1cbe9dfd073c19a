/*
 * Checks how common::RunMain turns the ending of a run, whether a return, an exception or a
 * signal, into an exit status and a report. Each case runs in a forked child whose standard output
 * and error go into pipes; the parent reads both to the end, waits for the child and compares.
 */
#include "common/run_main.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/output.h"
#include "common/signals.h"

namespace {

// A status of -1 stands for a child that did not exit by itself, so death by a signal matches no
// expected status.
struct Ending {
  int status;
  std::string out, err;
};

std::string Drain(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

// RunMain of `run` in a forked child (its signal handling stays there), with
// standard output and error caught.
Ending RunInChild(const std::function<int()>& run) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) ADD_FAILURE() << "pipe";
  // Text still buffered here would be copied into the child by fork and come out again through its
  // pipe.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    const int code = common::RunMain(run);
    std::fflush(nullptr);
    // Leaves without the exit handlers inherited from the test program; _exit does not flush
    // stdio, hence the flush before it.
    _exit(code);
  }
  // Drain stops only when no write end is open, so the parent has to give up its own copies first.
  close(out[1]);
  close(err[1]);
  Ending ending;
  ending.out = Drain(out[0]);
  ending.err = Drain(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ending.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ending;
}

// How a run ends becomes the exit status and, for an error only, the one
// report line (and the host path of a DOS path after it); what the run wrote
// comes out first.
TEST(RunMainTest, MapsEachEndingToItsStatusAndReport) {
  struct Case {
    const char* what;
    std::function<int()> run;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"the run's own status", [] { common::WriteOutputLine("done"); return 3; }, 3, ""},
      {"a run-time error",
       []() -> int {
         common::WriteOutputLine("done");
         throw common::RuntimeError(common::kAccessDenied, "access denied", "DEPOSIT.DAT");
       },
       5, "Runtime error 5: access denied: DEPOSIT.DAT\n"},
      {"a run-time error of a DOS path: the host path follows",
       []() -> int {
         common::WriteOutputLine("done");
         // Set in the child only, so the parent and the other cases keep their environment.
         setenv("TILLKEEP_DRIVE_C", "/no-such-dos", 1);
         throw common::RuntimeError(common::kPathNotFound, "path not found", "C:\\RA\\DEPOSIT.LOG");
       },
       3,
       "Runtime error 3: path not found: C:\\RA\\DEPOSIT.LOG\n"
       "  Host path tried: /no-such-dos/RA/DEPOSIT.LOG (C: is TILLKEEP_DRIVE_C=/no-such-dos)\n"},
      {"out of memory",
       []() -> int {
         common::WriteOutputLine("done");
         throw std::bad_alloc();
       },
       203, "Runtime error 203: heap overflow\n"},
      {"an exit signal",
       []() -> int {
         common::WriteOutputLine("done");
         // The signal must not kill the child: the run leaves in LeaveIfAsked, and the status is
         // an ordinary exit code, 128 + 15 = 143.
         raise(SIGTERM);
         common::LeaveIfAsked();
         return 0;
       },
       128 + SIGTERM, ""},
  };
  for (const Case& c : cases) {
    const Ending ending = RunInChild(c.run);
    EXPECT_EQ(ending.status, c.status) << c.what;
    EXPECT_EQ(ending.out, "done\n") << c.what;
    EXPECT_EQ(ending.err, c.err) << c.what;
  }
}

}  // namespace
