#pragma once

// Helpers of the install and command-line tests.

#include <string>
#include <vector>

#include "support/test_support.h"

namespace ship_testing {

// Runs a program found on PATH (or by its path) through env(1), which sets
// and unsets variables properly ("-u", "TERM", "NO_COLOR=1"): RunProgram only
// adds entries, and a program sees the first entry of a name.
testing_support::RunResult RunWithEnv(const std::vector<std::string>& env_args,
                                      const std::string& program,
                                      const std::vector<std::string>& args = {});

bool OnPath(const std::string& program);

std::string FirstLine(const std::string& text);

}  // namespace ship_testing
