/*
 * Compares a sole parameter with two exact words, writes the matching answer and flushes it; false
 * means that nothing was written and the caller should go on with its normal work.
 */
#include "common/info_request.h"

#include "common/output.h"

namespace common {

bool AnswerInfoRequest(std::string_view program, const std::vector<std::string>& help,
                       const std::vector<std::string>& parameters) {
  if (parameters.size() != 1) return false;
  if (parameters[0] == "--help") {
    for (const std::string& line : help) WriteOutputLine(line);
  } else if (parameters[0] == "--version") {
    WriteOutputLine(std::string(program) + " (Online Timevault sysop tools) " TILLKEEP_VERSION);
    WriteOutputLine("For use with Online Timevault 5.3.");
  } else {
    return false;
  }
  FlushOutput();
  return true;
}

}  // namespace common
