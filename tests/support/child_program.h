#pragma once

// A built program run in the background, its standard output and error read
// through pipes, so that a test can wait until it says something ("Waiting
// for another program to finish with DEPOSIT.DAT...") before acting, and
// then collect the whole run.
//
//   ChildProgram run(TILLPOST_PATH);
//   ASSERT_TRUE(run.WaitForOutput(door::kLockWaitMessage));
//   holder.reset();
//   RunResult result = run.Finish();

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.h"

namespace testing_support {

class ChildProgram {
 public:
  // Starts `program` as RunProgram does: in the current directory, with
  // `env` added, standard input from /dev/null.
  explicit ChildProgram(const std::string& program, const std::vector<std::string>& args = {},
                        const std::vector<std::string>& env = {});
  // A program still running is killed.
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t Pid() const { return pid_; }
  // Reads its output until it holds `text`: false when the program closed
  // its output first or kHangGuard passed.
  bool WaitForOutput(std::string_view text);
  // Everything it has written to standard output so far.
  const std::string& Output() const { return result_.out; }
  // Reads the rest of its output and waits for its end; throws when it has
  // not ended within kHangGuard (it is killed then).
  RunResult Finish();

 private:
  // Reads what is there, waiting up to `timeout_ms` for something; false
  // once both pipes are closed.
  bool ReadSome(int timeout_ms);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  bool ended_ = false;
  RunResult result_;
};

}  // namespace testing_support
