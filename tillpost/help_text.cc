/*
 * Supplies the usage text of tillpost, one string per line, which main hands to
 * common::AnswerInfoRequest on every run.
 */
#include "tillpost/help_text.h"

namespace tillpost {

std::vector<std::string> HelpLines() {
  // Exit statuses here must match ExitStatus in main.cc: kNoAccountFile gives 14, while kPosted
  // and kNothingToPost both give 0.
  return {
      "Usage: tillpost",
      "Credit the minutes listed in THEBANK.EXT (lines \"Name:minutes\") to the",
      "accounts of DEPOSIT.DAT in the current directory, creating the accounts",
      "that do not exist, and remove THEBANK.EXT.",
      "",
      "  -h, --help     display this help and exit",
      "      --version  output version information and exit",
      "Every other parameter is ignored.",
      "",
      "Exit status: 0 done, or nothing to post (no THEBANK.EXT); 14 no DEPOSIT.DAT",
      "(nothing changed); the number of a \"Runtime error\"; 129, 130, 143 when",
      "ended by SIGHUP, SIGINT, SIGTERM.",
      "Full documentation: man tillpost",
  };
}

}  // namespace tillpost
