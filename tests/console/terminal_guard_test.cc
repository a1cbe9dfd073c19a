/*
 * Checks what TerminalGuard leaves behind when a process ends by a signal, by std::exit or by
 * std::terminate, and what it leaves alone once disarmed. InChild runs such a case in a forked
 * child on its own pseudo-terminal, because the child is meant to die and its handlers must not
 * reach the test process. The parent then collects the wait status, the bytes written and the
 * final modes in an Outcome, which the tests compare.
 */
#include "console/terminal_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <functional>
#include <string>

#include "common/signals.h"

namespace console {
namespace {

// A readable marker stands in for a real control sequence; comparing the whole output with it also
// shows that it was written exactly once.
constexpr char kRestore[] = "<restore>";

struct Outcome {
  int status = 0;            // wait status
  std::string written;       // what reached the terminal
  bool modes_back = false;   // echo and line mode as before
};

// Runs `body` in a forked child whose terminal is a fresh pseudo-terminal in
// line mode with echo; the guard is armed and the modes made raw first.
Outcome InChild(const std::function<void(TerminalGuard&)>& body) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  grantpt(master);
  unlockpt(master);
  // The parent keeps its slave descriptor open beyond the child's end, so that the modes can still
  // be read from it.
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  EXPECT_GE(slave, 0);
  termios modes{};
  tcgetattr(slave, &modes);
  modes.c_lflag |= ECHO | ICANON;
  tcsetattr(slave, TCSANOW, &modes);

  const pid_t pid = fork();
  if (pid == 0) {
    // Signals such as SIGQUIT dump core by default; the zero limit keeps core files out of the
    // test directory.
    rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    TerminalGuard guard(slave);
    guard.Arm(kRestore);
    // Raw modes come after Arm, so the modes to bring back are the earlier ones, with echo and
    // line mode.
    termios raw = modes;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    tcsetattr(slave, TCSANOW, &raw);
    body(guard);
    _exit(0);
  }
  Outcome outcome;
  waitpid(pid, &outcome.status, 0);
  // The child has ended, but the slave is still open here, so a blocking read would wait forever
  // once the output is drained.
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[256];
  ssize_t n;
  while ((n = read(master, buffer, sizeof buffer)) > 0) outcome.written.append(buffer, n);
  termios after{};
  tcgetattr(slave, &after);
  outcome.modes_back = (after.c_lflag & (ECHO | ICANON)) == (ECHO | ICANON);
  close(slave);
  close(master);
  return outcome;
}

// The child must die of the signal itself and not exit with a code, so that its parent sees the
// true cause.
TEST(TerminalGuardTest, FatalSignalsRestoreAndEndWithTheSignal) {
  for (int sig : {SIGQUIT, SIGFPE, SIGILL, SIGBUS}) {
    Outcome o = InChild([sig](TerminalGuard&) { raise(sig); });
    ASSERT_TRUE(WIFSIGNALED(o.status)) << sig;
    EXPECT_EQ(WTERMSIG(o.status), sig);
    EXPECT_EQ(o.written, kRestore) << sig;
    EXPECT_TRUE(o.modes_back) << sig;
  }
}

// The first signal lets the code run on to the check. A single marker in the output shows that the
// restore came with the second one alone.
TEST(TerminalGuardTest, ExitSignalsAreNotedAndASecondOneEnds) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    Outcome o = InChild([sig](TerminalGuard&) {
      raise(sig);
      if (TerminalGuard::ExitSignal() != sig) _exit(1);
      raise(sig);
      _exit(2);  // not reached
    });
    ASSERT_TRUE(WIFSIGNALED(o.status)) << sig << " status " << o.status;
    EXPECT_EQ(WTERMSIG(o.status), sig);
    EXPECT_EQ(o.written, kRestore);
    EXPECT_TRUE(o.modes_back);
  }
}

// std::exit runs the exit handlers, which _exit skips; std::terminate ends in SIGABRT.
TEST(TerminalGuardTest, ExitAndTerminateRestore) {
  Outcome exited = InChild([](TerminalGuard&) { std::exit(7); });
  ASSERT_TRUE(WIFEXITED(exited.status));
  EXPECT_EQ(WEXITSTATUS(exited.status), 7);
  EXPECT_EQ(exited.written, kRestore);
  EXPECT_TRUE(exited.modes_back);

  Outcome terminated = InChild([](TerminalGuard&) { std::terminate(); });
  ASSERT_TRUE(WIFSIGNALED(terminated.status));
  EXPECT_EQ(WTERMSIG(terminated.status), SIGABRT);
  EXPECT_EQ(terminated.written, kRestore);
  EXPECT_TRUE(terminated.modes_back);
}

// With the guard disarmed, the raw modes set by InChild stay and nothing is written.
TEST(TerminalGuardTest, DisarmedGuardLeavesTheTerminalToTheSession) {
  Outcome o = InChild([](TerminalGuard& guard) {
    guard.Disarm();
    std::exit(0);
  });
  EXPECT_EQ(o.written, "");
  EXPECT_FALSE(o.modes_back);
}

// The stop itself is seen on a real terminal (terminal_test.cc).
TEST(TerminalGuardTest, StopAndContinueAreNotedOnce) {
  Outcome o = InChild([](TerminalGuard&) {
    raise(SIGTSTP);
    // The first TakeStop uses up the note, so the second must return false.
    if (!TerminalGuard::TakeStop() || TerminalGuard::TakeStop()) _exit(1);
    raise(SIGCONT);
    if (!TerminalGuard::TakeContinue()) _exit(2);
    _exit(0);
  });
  ASSERT_TRUE(WIFEXITED(o.status));
  EXPECT_EQ(WEXITSTATUS(o.status), 0);
}

// Runs in the test process itself, as no signal is raised.
TEST(TerminalGuardTest, HandlersAreBackAsBeforeAfterTheGuard) {
  struct sigaction before {}, after {};
  sigaction(SIGINT, nullptr, &before);
  {
    TerminalGuard guard(STDIN_FILENO);
    guard.Arm("");
    guard.Disarm();
  }
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(before.sa_handler, after.sa_handler);
}

}  // namespace
}  // namespace console
