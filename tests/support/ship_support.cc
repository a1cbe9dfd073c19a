/*
 * Runs programs through env and looks at what they return.
 */
#include "support/ship_support.h"

namespace ship_testing {

testing_support::RunResult RunWithEnv(const std::vector<std::string>& env_args,
                                      const std::string& program,
                                      const std::vector<std::string>& args) {
  std::vector<std::string> all = env_args;
  all.push_back(program);
  all.insert(all.end(), args.begin(), args.end());
  return testing_support::RunProgram("/usr/bin/env", all);
}

bool OnPath(const std::string& program) {
  // The name becomes part of a shell command line, so it must be a plain word without spaces or
  // shell characters.
  return RunWithEnv({}, "sh", {"-c", "command -v " + program + " >/dev/null"}).exit_code == 0;
}

// Without a newline, find gives npos and the whole text is returned.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace ship_testing
