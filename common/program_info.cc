/*
 * Answers --help and --version for two programs, with the Program value choosing the text.
 * AnswerInfoRequest tests the parameters, takes the help from HelpLines and passes each line to
 * WriteOutputLine, then flushes. True means the answer is out, false that nothing was written.
 */
#include "common/program_info.h"

#include "common/output.h"

namespace common {

namespace {

const std::vector<std::string>& HelpLines(Program program) {
  // Both lists are built on the first call and kept, so the returned reference stays valid.
  // Entries carry no line end, as WriteOutputLine adds it; "" gives a blank line.
  static const std::vector<std::string> tillkeep = {
      "Usage: tillkeep",
      "  or:  tillkeep /MONO",
      "  or:  tillkeep DIR /MAINT",
      "The sysop's editor of the Online Timevault door's files in the current",
      "directory: accounts (DEPOSIT.DAT), limits (DEPOSIT.SEC) and configuration",
      "(DEPOSIT.CFG). With DIR /MAINT, the unattended clean-up instead.",
      "",
      "  /MONO        run the editor with the monochrome screen",
      "  DIR /MAINT   drop the accounts without a board user or a balance, purge",
      "               the door's messages and old history; DIR holds CONFIG.RA",
      "      --help     display this help and exit",
      "      --version  output version information and exit",
      "",
      "Environment: NO_COLOR (not empty: the monochrome screen), TILLKEEP_DRIVE_X",
      "(the host directory of DOS drive X:).",
      "Exit status: 0, 1 when the editor has no terminal it can use, or the number",
      "of a \"Runtime error\".",
      "Full documentation: man tillkeep",
  };
  static const std::vector<std::string> tillpost = {
      "Usage: tillpost",
      "Credit the minutes listed in THEBANK.EXT (lines \"Name:minutes\") to the",
      "accounts of DEPOSIT.DAT in the current directory, creating the accounts",
      "that do not exist, and remove THEBANK.EXT.",
      "",
      "      --help     display this help and exit",
      "      --version  output version information and exit",
      "Every other parameter is ignored.",
      "",
      "Exit status: 0, or the number of a \"Runtime error\".",
      "Full documentation: man tillpost",
  };
  // Any value but kTillkeep gets the tillpost text; a new Program needs a case here and at the
  // name below.
  return program == Program::kTillkeep ? tillkeep : tillpost;
}

}  // namespace

bool AnswerInfoRequest(Program program, const std::vector<std::string>& parameters) {
  // Checked before parameters[0] is read, which an empty list lacks; "--help" with a second word
  // is no request.
  if (parameters.size() != 1) return false;
  if (parameters[0] == "--help") {
    for (const std::string& line : HelpLines(program)) WriteOutputLine(line);
  } else if (parameters[0] == "--version") {
    const char* name = program == Program::kTillkeep ? "tillkeep" : "tillpost";
    // TILLKEEP_VERSION must be a string literal, since it is joined to the one before it.
    WriteOutputLine(std::string(name) + " (Online Timevault sysop tools) " TILLKEEP_VERSION);
    WriteOutputLine("For use with Online Timevault 5.3.");
  } else {
    return false;
  }
  FlushOutput();
  return true;
}

}  // namespace common
