// The command-line additions of Linux: --help and --version, GNU style, and
// the refusal of a terminal that cannot show the editor; every other command
// line behaves as it always did.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ship_support.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using ship_testing::FirstLine;
using ship_testing::RunWithEnv;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;

// The widest line of a plain terminal text, in characters: every line the
// programs write outside the full-screen view must fit an 80-column terminal.
std::size_t WidestLine(const std::string& text) {
  std::size_t widest = 0, width = 0;
  for (unsigned char c : text) {
    if (c == '\n') {
      widest = std::max(widest, width);
      width = 0;
    } else if ((c & 0xC0) != 0x80) {
      ++width;
    }
  }
  return std::max(widest, width);
}

struct InfoCase {
  const char* program;
  const char* arg;
  const char* first_line_starts;
};

std::vector<InfoCase> InfoCases() {
  std::vector<InfoCase> cases = {
      {TILLPOST_PATH, "--help", "Usage: tillpost"},
      {TILLPOST_PATH, "-h", "Usage: tillpost"},
      {TILLPOST_PATH, "--version", "tillpost "},
  };
  cases.push_back({TILLKEEP_PATH, "--help", "Usage: tillkeep"});
  cases.push_back({TILLKEEP_PATH, "-h", "Usage: tillkeep"});
  cases.push_back({TILLKEEP_PATH, "--version", "tillkeep "});
  return cases;
}

// No terminal (TERM unset, standard input /dev/null): neither needs one.
TEST(CommandLineTest, HelpAndVersionGoToStandardOutput) {
  for (const InfoCase& c : InfoCases()) {
    SCOPED_TRACE(std::string(c.program) + " " + c.arg);
    ScratchDir dir;
    RunResult run = RunWithEnv({"-u", "TERM"}, c.program, {c.arg});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(FirstLine(run.out).rfind(c.first_line_starts, 0), 0u) << run.out;
    EXPECT_LE(WidestLine(run.out), 80u) << run.out;
    if (std::string(c.arg) == "--version") {
      const std::string version = std::string(" ") + TILLKEEP_VERSION;
      const std::string first = FirstLine(run.out);
      ASSERT_GE(first.size(), version.size());
      EXPECT_EQ(first.substr(first.size() - version.size()), version);
    }
    EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing is created";
  }
}

TEST(CommandLineTest, AFailedWriteOfTheHelpIsARuntimeError) {
  for (const InfoCase& c : InfoCases()) {
    SCOPED_TRACE(std::string(c.program) + " " + c.arg);
    RunResult run = RunWithEnv({}, "sh", {"-c", std::string("exec \"$0\" \"$1\" >/dev/full"),
                                          c.program, c.arg});
    EXPECT_EQ(run.exit_code, 101);
    EXPECT_EQ(run.err.rfind("Runtime error 101", 0), 0u) << run.err;
  }
}

TEST(CommandLineTest, TillpostIgnoresEveryOtherParameter) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--bogus"}, {"/MONO"}, {"--HELP"}, {"--help", "x"}, {"-h", "x"}}) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    ScratchDir dir;
    RunResult run = RunProgram(TILLPOST_PATH, args);
    EXPECT_EQ(run.exit_code, 14) << "no DEPOSIT.DAT";
    EXPECT_EQ(run.out, "ERROR.  DEPOSIT.DAT was not found in the current directory.\n");
  }
}


// A parameter without "--" keeps the DOS table: a wrong single one gives the
// usage text, "DIR /MAINT" the clean-up run.
TEST(CommandLineTest, TillkeepKeepsItsCommandLineTable) {
  struct Case {
    std::vector<std::string> args;
    const char* first_line;
  };
  const Case cases[] = {
      {{"-H"}, "Invalid Usage."},
      {{"-x"}, "Invalid Usage."},
      {{" --version"}, "Invalid Usage."},
      {{"/MAINT"}, "Invalid Usage."},
      {{"-h", "/MAINT"}, "Usage: tillkeep"},
      {{"-x", "/MAINT"}, "ERROR.  DEPOSIT.CFG not found in current directory!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ScratchDir dir;
    RunResult run = RunWithEnv({"-u", "TERM"}, TILLKEEP_PATH, c.args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(FirstLine(run.out), c.first_line) << run.out << run.err;
    EXPECT_LE(WidestLine(run.out + run.err), 80u) << run.out << run.err;
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// A wrong GNU command line is a usage error whatever the terminal: status 2,
// two lines on standard error, and neither the editor (status 1 without a
// terminal) nor the DOS usage text (status 0).
TEST(CommandLineTest, AWrongGnuCommandLineIsAUsageError) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"/srv/x", "--dry-run"}, "tillkeep: '--dry-run' belongs to '--maint'"},
      {{"--frob"}, "tillkeep: unknown option '--frob'"},
      {{"--HELP"}, "tillkeep: unknown option '--HELP'"},
      {{"--maint=/srv/x", "/srv/y"}, "tillkeep: '--maint' takes one DIR, not '/srv/y'"},
      {{"C:\\RA\\", "/MAINT", "--quiet"}, "tillkeep: '--quiet' belongs to '--maint'"},
  };
  for (const std::vector<std::string>& env :
       {std::vector<std::string>{"-u", "TERM"}, {"TERM=xterm-256color"}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(env.back() + " " + c.error);
      ScratchDir dir;
      RunResult run = RunWithEnv(env, TILLKEEP_PATH, c.args);
      EXPECT_EQ(run.exit_code, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, std::string(c.error) + "\nTry 'tillkeep --help' for more information.\n");
      EXPECT_TRUE(fs::is_empty(dir.path()));
    }
  }
}

// The editor on a terminal that cannot show it: one line on standard error
// and exit code 1, before anything is asked or created (the missing
// DEPOSIT.DAT question included). The real-terminal case of TERM=dumb is
// in the tmux tests.
TEST(CommandLineTest, TheEditorRefusesAnUnusableTerminal) {
  struct Case {
    std::vector<std::string> env;
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{"-u", "TERM"}, {}, "TERM is not set"},
      {{"TERM="}, {}, "TERM is not set"},
      {{"TERM=dumb"}, {"/MONO"}, "TERM is \"dumb\""},
      {{"TERM=xterm-256color"}, {}, "standard input is not a terminal"},
      {{"TERM=xterm-256color", "NO_COLOR=1"}, {"C:\\RA\\", "/MONOX"}, "standard input is not a terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    ScratchDir dir;
    RunResult run = RunWithEnv(c.env, TILLKEEP_PATH, c.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_LE(WidestLine(run.err), 80u) << run.err;
    EXPECT_TRUE(fs::is_empty(dir.path())) << "DEPOSIT.DAT is not created";
  }
}


}  // namespace
