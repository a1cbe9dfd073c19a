/*
 * Runs a program as a forked child and gathers its output through two non-blocking pipes. ReadSome
 * does the polling and reading; WaitForOutput and Finish loop on it, each under a kHangGuard
 * deadline of its own, while result_ keeps the text between calls. A descriptor of -1 marks a pipe
 * that has ended, and ended_ marks a child already reaped, which the destructor must not kill or
 * wait for again.
 */
#include "support/child_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "support/event_wait.h"

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// A deadline already passed gives 0, since a negative timeout would make poll wait without limit.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Appends what `fd` holds now; closes it (and sets it to -1) at its end.
void Drain(int& fd, std::string& to) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      to.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    // EAGAIN means the pipe is empty for now but still has a writer; end of file (n == 0) goes on
    // to the close.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    close(fd);
    fd = -1;
    return;
  }
}

}  // namespace

ChildProgram::ChildProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  for (const auto& e : env) environment.push_back(e);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // Pointers are taken only once environment has stopped growing, because push_back can move the
  // strings.
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails; _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // While the parent kept a write end open, its reads would never reach end of file.
  close(out[1]);
  close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
  fcntl(out_fd_, F_SETFL, O_NONBLOCK);
  fcntl(err_fd_, F_SETFL, O_NONBLOCK);
}

ChildProgram::~ChildProgram() {
  if (!ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

bool ChildProgram::ReadSome(int timeout_ms) {
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (out_fd_ < 0 && err_fd_ < 0) return false;
  // A closed pipe is left out of the poll by its negative descriptor.
  if (poll(fds, 2, timeout_ms) < 0 && errno != EINTR) throw std::runtime_error("poll failed");
  if (out_fd_ >= 0 && fds[0].revents != 0) Drain(out_fd_, result_.out);
  if (err_fd_ >= 0 && fds[1].revents != 0) Drain(err_fd_, result_.err);
  return out_fd_ >= 0 || err_fd_ >= 0;
}

bool ChildProgram::WaitForOutput(std::string_view text) {
  const auto deadline = Clock::now() + kHangGuard;
  while (result_.out.find(text) == std::string::npos) {
    // The text is looked for first, so output that arrived just before the pipe closed still
    // counts.
    if (out_fd_ < 0 || Clock::now() > deadline) return false;
    ReadSome(MillisecondsLeft(deadline));
  }
  return true;
}

RunResult ChildProgram::Finish() {
  const auto deadline = Clock::now() + kHangGuard;
  while (ReadSome(MillisecondsLeft(deadline)))
    if (Clock::now() > deadline) break;
  // Its end, as a descriptor that polls readable when the process is gone.
  int status = 0;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd >= 0) {
    pollfd end{pidfd, POLLIN, 0};
    poll(&end, 1, MillisecondsLeft(deadline));
    close(pidfd);
  } else {
    WaitUntil([&] {
      siginfo_t info{};
      // WNOWAIT leaves the ended child unreaped, so that the waitpid below can still collect its
      // status.
      return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
    });
  }
  if (waitpid(pid_, &status, WNOHANG) != pid_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    ended_ = true;
    throw std::runtime_error("the program did not end within the hang guard");
  }
  ended_ = true;
  result_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result_;
}

}  // namespace testing_support
