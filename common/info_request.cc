/*
 * Answers a lone --help, -h or --version on standard output and returns whether it did. Both
 * answers are flushed before returning, so a failed write surfaces here.
 */
#include "common/info_request.h"

#include "common/output.h"

namespace common {

void WriteVersionLines(std::string_view program) {
  WriteOutputLine(std::string(program) + " (Online Timevault sysop tools) " TILLKEEP_VERSION);
  WriteOutputLine("For use with Online Timevault 5.3.");
  FlushOutput();
}

bool AnswerInfoRequest(std::string_view program, const std::vector<std::string>& help,
                       const std::vector<std::string>& parameters) {
  // An option beside another parameter is not answered: "--help x" writes nothing and gives false.
  if (parameters.size() != 1) return false;
  if (parameters[0] == "--help" || parameters[0] == "-h") {
    for (const std::string& line : help) WriteOutputLine(line);
    FlushOutput();
  } else if (parameters[0] == "--version") {
    WriteVersionLines(program);
  } else {
    return false;
  }
  return true;
}

}  // namespace common
