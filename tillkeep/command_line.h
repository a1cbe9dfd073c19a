#pragma once

// What tillkeep's command line asks for: the DOS table of the editor and the
// clean-up run, and the GNU --help and --version beside it.

#include <string>
#include <vector>

namespace tillkeep {

enum class StartMode {
  kEditor,      // colour scheme
  kEditorMono,  // "/MONO": monochrome scheme
  kUsage,       // the usage text, then exit
  kBatch,       // "DIR /MAINT": the unattended run on the first parameter
};

// The parameters (argv[1] on) are compared after UpperText and TrimText.
StartMode DecideStart(const std::vector<std::string>& parameters);

// The lines of the usage text and of --help.
std::vector<std::string> UsageLines();
std::vector<std::string> HelpLines();

}  // namespace tillkeep
