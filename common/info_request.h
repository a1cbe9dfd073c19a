#pragma once

// What the programs say about themselves on Linux: --help (or -h) and
// --version, the GNU way (on standard output, exit code 0). Each is asked for
// by being the one parameter of the command line; with any other command line
// the program decides for itself.

#include <string>
#include <string_view>
#include <vector>

namespace common {

// Writes `help` or the version line of `program` when `parameters` (argv[1]
// on) ask for it, and says so; a failed write raises RuntimeError.
bool AnswerInfoRequest(std::string_view program, const std::vector<std::string>& help,
                       const std::vector<std::string>& parameters);

// The lines of --version, written and flushed; a failed write raises RuntimeError.
void WriteVersionLines(std::string_view program);

}  // namespace common
