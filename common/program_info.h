#pragma once

// What the programs say about themselves on Linux: --help and --version, the
// GNU way (on standard output, exit code 0). Each is asked for by being the
// one parameter of the command line; with any other command line the program
// runs as it always did.

#include <string>
#include <vector>

namespace common {

enum class Program { kTillkeep, kTillpost };

// Writes the help or the version of `program` when `parameters` (argv[1] on)
// ask for it, and says so; a failed write raises RuntimeError.
bool AnswerInfoRequest(Program program, const std::vector<std::string>& parameters);

}  // namespace common
