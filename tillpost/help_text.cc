/*
 * Holds the --help text of tillpost, one string for each line and without line ends.
 */
#include "tillpost/help_text.h"

namespace tillpost {

std::vector<std::string> HelpLines() {
  // The signal statuses are 128 plus the signal's number: SIGHUP 1, SIGINT 2 and SIGTERM 15 give
  // 129, 130 and 143.
  return {
      "Usage: tillpost",
      "Credit the minutes listed in THEBANK.EXT (lines \"Name:minutes\") to the",
      "accounts of DEPOSIT.DAT in the current directory, creating the accounts",
      "that do not exist, and remove THEBANK.EXT.",
      "",
      "      --help     display this help and exit",
      "      --version  output version information and exit",
      "Every other parameter is ignored.",
      "",
      "Exit status: 0, the number of a \"Runtime error\", or 129, 130, 143 when",
      "ended by SIGHUP, SIGINT, SIGTERM.",
      "Full documentation: man tillpost",
  };
}

}  // namespace tillpost
