#include "tillkeep/command_line.h"

#include "common/text.h"

namespace tillkeep {

namespace {

std::string Parameter(const std::string& typed) {
  return common::TrimText(common::UpperText(typed));
}

}  // namespace

StartMode DecideStart(const std::vector<std::string>& parameters) {
  switch (parameters.size()) {
    case 0: return StartMode::kEditor;
    case 1: return Parameter(parameters[0]) == "/MONO" ? StartMode::kEditorMono : StartMode::kUsage;
    case 2: return Parameter(parameters[1]) == "/MAINT" ? StartMode::kBatch : StartMode::kEditor;
    default: return StartMode::kEditor;
  }
}

std::vector<std::string> UsageLines() {
  return {
      "Invalid Usage.",
      "USAGE:   TILLKEEP D:\\RA\\ /MAINT",
      "   If no parameters are specified, the editor will be run.",
      "   To run the maintenance (clean up the files) please",
      "   specify the path to CONFIG.RA and then use the /MAINT parameter.",
      "",
      "Example:   TILLKEEP C:\\RA\\ /MAINT",
  };
}

std::vector<std::string> HelpLines() {
  return {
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
      "Exit status: 0; 1 when the editor has no terminal it can use; the number of",
      "a \"Runtime error\"; 129, 130 or 143 when SIGHUP, SIGINT or SIGTERM ended the",
      "editor.",
      "Full documentation: man tillkeep",
  };
}

}  // namespace tillkeep
