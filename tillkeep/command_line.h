#pragma once

// What tillkeep's command line asks for: the DOS table of the editor and the
// clean-up run, and beside it the GNU command line: --help (-h) and --version,
// and "--maint", "--list", "--check" and "--bulletin" with their long options.

#include <optional>
#include <string>
#include <vector>

#include "batch/run_options.h"
#include "tillkeep/account_list.h"
#include "tillkeep/bulletin.h"
#include "tillkeep/board_check.h"

namespace tillkeep {

enum class StartMode {
  kEditor,      // colour scheme
  kEditorMono,  // "/MONO": monochrome scheme
  kUsage,       // the usage text, then exit
  kBatch,       // "DIR /MAINT": the unattended run on the first parameter
};

// The parameters (argv[1] on) are compared after UpperText and TrimText.
StartMode DecideStart(const std::vector<std::string>& parameters);

// The GNU command line is the one asked for when any parameter begins with
// "--" or is "-h": a sysop who types one means a Linux command line, and a
// mistake in it must be reported, never open the editor. Every other command
// line (none, "/MONO", "DIR /MAINT" and the rest) is the DOS table's.
bool IsGnuCommandLine(const std::vector<std::string>& parameters);

struct MaintCommand {
  std::string directory;  // of CONFIG.RA, as given or from $RA
  batch::MaintenanceOptions options;
};

struct GnuCommand {
  enum class Mode { kMaint, kList, kCheck, kBulletin } mode = Mode::kMaint;
  MaintCommand maint;
  ListRequest list;
  CheckRequest check;
  BulletinRequest bulletin;
  bool help = false;     // --help or -h among the options
  bool version = false;  // --version among the options
  // Not empty when the command line is wrong: what to tell the sysop.
  std::string error;
};

// `ra` is the environment variable RA, the board's system directory, where
// DIR is not given.
GnuCommand ParseGnuCommandLine(const std::vector<std::string>& parameters,
                               std::optional<std::string> ra);

// The lines of the usage text and of --help.
std::vector<std::string> UsageLines();
std::vector<std::string> HelpLines();

}  // namespace tillkeep
