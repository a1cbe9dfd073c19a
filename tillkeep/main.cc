// tillkeep: the sysop's full-screen editor of the door's accounts, limits and
// configuration, and with "DIR /MAINT" the unattended clean-up run.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/account.h"
#include "common/error.h"
#include "common/dos_path.h"
#include "common/record_file.h"
#include "common/output.h"
#include "common/info_request.h"
#include "common/run_main.h"
#include "common/text.h"
#include "console/console.h"
#include "console/ncurses_terminal.h"
#include "console/plain_key.h"
#include "console/terminal.h"
#include "batch/batch_maintenance.h"
#include "editor/main_menu.h"
#include "tillkeep/account_list.h"
#include "tillkeep/bulletin.h"
#include "tillkeep/board_check.h"
#include "tillkeep/command_line.h"
#include "tillkeep/exit_status.h"
#include "tillkeep/maint_command.h"

namespace {

void WriteLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) common::WriteOutputLine(line);
}

// A line about the terminal, on standard error: it must reach the sysop even
// with standard output sent elsewhere.
void WriteErrorLine(const std::string& line) {
  if (std::fprintf(stderr, "%s\n", line.c_str()) < 0)
    common::ThrowSystemError(errno, "standard error", true);
}

// Asked on the ordinary terminal, before the full-screen view opens; false
// when the sysop quits. Every key but C and Q is ignored.
bool AccountFileReady() {
  if (common::FileExists(door::kAccountFileName)) return true;
  common::WriteOutputLine("ERROR.  Timevault Datafile (DEPOSIT.DAT) is missing.");
  common::WriteOutputText("Do you want to (C)reate the file or (Q)uit? (C,Q): ");
  for (;;) {
    // The end of the input can give no answer: it quits.
    int key = console::ReadPlainKey();
    char answer = key < 0 ? 'Q' : common::UpperChar(static_cast<char>(key));
    if (answer != 'C' && answer != 'Q') continue;
    // The answer is not echoed; the line is closed so the shell prompt, or
    // the next line, starts afresh.
    common::WriteOutputLine();
    if (answer == 'Q') return false;
    // The door may have made the file while the question waited: creating
    // empties, so only a file still missing is created.
    if (!common::FileExists(door::kAccountFileName))
      common::RecordFile<door::AccountRecord>::Create(door::kAccountFileName).Close();
    return true;
  }
}

// A terminal type as the sysop's lines show it: printable ASCII only, and a
// long one shortened, so that the line stays within 80 columns.
std::string ShownType(const std::string& type) {
  constexpr std::size_t kLongest = 18;
  std::string shown;
  for (char c : type) shown += (c >= 0x20 && c < 0x7f) ? c : '?';
  if (shown.size() > kLongest) shown = shown.substr(0, kLongest - 3) + "...";
  return "\"" + shown + "\"";
}

// The terminfo entry the editor opens its view with, or the one line that
// says why it cannot run here. Decided before anything is asked or created;
// a stand-in for an unknown type is announced on the same terms.
struct FullScreenTerminal {
  std::string entry;
  std::string refusal;
};

FullScreenTerminal CheckFullScreenTerminal() {
  const char* term = std::getenv("TERM");
  std::string reason;
  using Outcome = console::TerminalTypeLookup::Outcome;
  if (term == nullptr || *term == '\0') {
    reason = "TERM is not set";
  } else if (std::string(term) == "dumb") {
    reason = "TERM is \"dumb\"";
  } else if (!isatty(STDIN_FILENO)) {
    reason = "standard input is not a terminal";
  } else if (!isatty(STDOUT_FILENO)) {
    reason = "standard output is not a terminal";
  } else {
    const console::TerminalTypeLookup lookup = console::LookUpTerminalType(term);
    switch (lookup.outcome) {
      case Outcome::kKnown: return {lookup.entry, {}};
      case Outcome::kStandIn:
        WriteErrorLine("tillkeep: unknown terminal type " + ShownType(term) + "; using " +
                               ShownType(lookup.entry));
        return {lookup.entry, {}};
      case Outcome::kUnknown: reason = "terminal type " + ShownType(term) + " is unknown"; break;
      case Outcome::kNotFullScreen:
        reason = ShownType(term) + " cannot move the cursor";
        break;
    }
  }
  // "tillkeep DIR /MAINT" and tillpost need no terminal; --help says so.
  return {{}, "tillkeep: cannot start the editor: " + reason};
}

// NO_COLOR set and not empty asks for the monochrome scheme, as /MONO does.
bool NoColorRequested() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

// Any parameter that begins with "--", or "-h": the GNU command line, beside the DOS table.
int RunGnuCommand(const std::vector<std::string>& parameters) {
  const char* ra = std::getenv("RA");
  tillkeep::GnuCommand command = tillkeep::ParseGnuCommandLine(
      parameters, ra != nullptr ? std::optional<std::string>(ra) : std::nullopt);
  if (!command.error.empty()) {
    WriteErrorLine(command.error);
    WriteErrorLine("Try 'tillkeep --help' for more information.");
    return tillkeep::kExitUsage;
  }
  if (command.help) {
    WriteLines(tillkeep::HelpLines());
    return tillkeep::kExitDone;
  }
  if (command.version) {
    common::WriteVersionLines("tillkeep");
    return tillkeep::kExitDone;
  }
  if (command.mode == tillkeep::GnuCommand::Mode::kMaint)
    return tillkeep::RunMaintCommand(command.maint);
  if (command.mode == tillkeep::GnuCommand::Mode::kBulletin) {
    switch (tillkeep::MakeBulletin(command.bulletin)) {
      case tillkeep::BulletinEnd::kMade: return tillkeep::kExitDone;
      case tillkeep::BulletinEnd::kNoAccountFile:
        WriteErrorLine("tillkeep: DEPOSIT.DAT not found in the current directory");
        return tillkeep::kExitNoAccountFile;
      case tillkeep::BulletinEnd::kNoDoorConfig:
        WriteErrorLine("tillkeep: DEPOSIT.CFG not found in the current directory");
        return tillkeep::kExitNoDoorConfig;
    }
  }
  if (command.mode == tillkeep::GnuCommand::Mode::kCheck) {
    std::optional<int> findings = tillkeep::WriteBoardCheck(command.check);
    if (!findings) {
      WriteErrorLine("tillkeep: DEPOSIT.DAT not found in the current directory");
      return tillkeep::kExitNoAccountFile;
    }
    return *findings == 0 ? tillkeep::kExitDone : tillkeep::kExitFound;
  }
  if (!tillkeep::WriteAccountList(command.list)) {
    WriteErrorLine("tillkeep: DEPOSIT.DAT not found in the current directory");
    return tillkeep::kExitNoAccountFile;
  }
  return tillkeep::kExitDone;
}

int Run(const std::vector<std::string>& parameters) {
  if (common::AnswerInfoRequest("tillkeep", tillkeep::HelpLines(), parameters)) return 0;
  if (tillkeep::IsGnuCommandLine(parameters)) return RunGnuCommand(parameters);
  const tillkeep::StartMode mode = tillkeep::DecideStart(parameters);
  if (mode == tillkeep::StartMode::kUsage) {
    WriteLines(tillkeep::UsageLines());
    return 0;
  }
  if (mode == tillkeep::StartMode::kBatch) {
    if (batch::BatchMaintenance(parameters[0]).end == batch::RunEnd::kComplete)
      WriteLines(editor::BannerLines());
    return 0;
  }
  const FullScreenTerminal full_screen = CheckFullScreenTerminal();
  if (full_screen.entry.empty()) {
    WriteErrorLine(full_screen.refusal);
    return tillkeep::kExitNoTerminal;
  }
  if (!AccountFileReady()) return 0;
  {
    // The full-screen view lasts as long as the terminal session; a
    // run-time error leaves through its destructor, so main reports it on
    // a restored terminal.
    console::NcursesTerminal terminal(full_screen.entry);
    console::Console con(terminal);
    // A terminal without colours would show the colour scheme's every
    // background in reverse video, the fields lost among them.
    con.SetColorScheme(mode == tillkeep::StartMode::kEditorMono || NoColorRequested() ||
                       !terminal.HasColors());
    editor::MainMenu(con);
  }
  // After the view is closed, so the banner stays on the terminal as it
  // did on the DOS screen.
  WriteLines(editor::BannerLines());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return common::RunMain([&] { return Run(std::vector<std::string>(argv + 1, argv + argc)); });
}
