// tillkeep on terminals that are not the usual xterm or tmux, in tmux: a type
// terminfo lacks (with and without an xterm entry to stand in), a terminal
// without colours, and a terminal one row short of the screen.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;
using testing_support::TmuxOptions;
using testing_support::TmuxSession;

constexpr const char* kBannerLine = "TILLKEEP - Timevault Sysop's Maintenance Utility";

// The compiled terminfo entry `name` of this machine.
fs::path SystemEntry(const std::string& name) {
  for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    const fs::path path = fs::path(dir) / name.substr(0, 1) / name;
    if (fs::is_regular_file(path)) return path;
  }
  return {};
}

// Where in `screen` (a capture with its escape sequences) the reverse video
// is switched on, by the offsets of those sequences.
std::vector<std::size_t> ReverseStarts(const std::string& screen) {
  std::vector<std::size_t> starts;
  for (std::size_t i = screen.find("\x1b["); i != std::string::npos; i = screen.find("\x1b[", i + 1)) {
    const std::size_t end = screen.find_first_not_of("0123456789;", i + 2);
    if (end == std::string::npos || screen[end] != 'm') continue;
    const std::string params = ";" + screen.substr(i + 2, end - i - 2) + ";";
    if (params.find(";7;") != std::string::npos) starts.push_back(i);
  }
  return starts;
}

class TerminalTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    fs::create_directories(terminfo_);
  }

  // A terminfo of the test's own, searched before the machine's: `entries`
  // copied from the machine, and `hidden` as entries of that name that
  // cannot move the cursor (copies of "dumb"), since the machine's own
  // entries cannot be taken out of the search.
  bool OwnEntries(const std::vector<std::string>& entries, const std::vector<std::string>& hidden) {
    auto put = [&](const std::string& name, const std::string& as) {
      const fs::path from = SystemEntry(name);
      if (from.empty()) return false;
      fs::create_directories(terminfo_ / as.substr(0, 1));
      fs::copy_file(from, terminfo_ / as.substr(0, 1) / as, fs::copy_options::overwrite_existing);
      return true;
    };
    for (const std::string& name : entries)
      if (!put(name, name)) return false;
    for (const std::string& name : hidden)
      if (!put("dumb", name)) return false;
    return true;
  }

  TmuxOptions Options(const std::string& term) {
    TmuxOptions options;
    options.term = term;
    options.directory = dir_.path() / "board";
    fs::create_directories(options.directory);
    options.env = {"TERMINFO=" + terminfo_.string(), "TERMINFO_DIRS=" + terminfo_.string(),
                   "HOME=" + dir_.path().string()};
    return options;
  }

  static int NonBlankRows(TmuxSession& t) {
    int rows = 0;
    for (const std::string& row : t.Rows())
      if (row.find_first_not_of(' ') != std::string::npos) ++rows;
    return rows;
  }

  ScratchDir dir_;
  fs::path terminfo_ = dir_.path() / "terminfo";
};

TEST_F(TerminalTypeTest, AnUnknownTypeGetsAnXtermEntryToStandIn) {
  struct Case {
    std::vector<std::string> known;
    const char* stand_in;
  } cases[] = {
      {{"xterm-256color", "xterm"}, "xterm-256color"},
      {{"xterm"}, "xterm"},
  };
  if (!SystemEntry("xterm-kitty").empty()) GTEST_SKIP() << "this machine knows xterm-kitty";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stand_in);
    fs::remove_all(terminfo_);
    std::vector<std::string> hidden;
    if (c.known.size() == 1) hidden.push_back("xterm-256color");
    if (!OwnEntries(c.known, hidden)) GTEST_SKIP() << "this machine lacks one of the entries";
    TmuxOptions options = Options("xterm-kitty");
    // Said before anything is asked: here the missing DEPOSIT.DAT.
    TmuxSession t({TILLKEEP_PATH}, options);
    t.WaitForText("(C,Q):");
    EXPECT_EQ(t.Row(1), std::string("tillkeep: unknown terminal type \"xterm-kitty\"; using \"") +
                            c.stand_in + "\"");
    t.Type("c");
    t.WaitForText(" Quit              ");
    t.Press("Up Enter");
    EXPECT_EQ(t.WaitForExit(), 0);
    t.WaitForText(kBannerLine);
    EXPECT_EQ(t.TerminalProblems(), "");
    fs::remove(options.directory / "DEPOSIT.DAT");
  }
}

TEST_F(TerminalTypeTest, AnUnknownTypeWithoutAStandInIsRefusedBeforeAnyQuestion) {
  if (!OwnEntries({}, {"xterm-256color", "xterm"})) GTEST_SKIP() << "this machine has no dumb entry";
  for (const char* term : {"xterm-kitty", "alacritty", "foot", "st-256color", "putty-256color",
                           "a-terminal-type-with-a-very-long-name"}) {
    SCOPED_TRACE(term);
    if (!SystemEntry(term).empty()) continue;  // this machine knows it
    TmuxOptions options = Options(term);
    TmuxSession t({TILLKEEP_PATH}, options);
    EXPECT_EQ(t.WaitForExit(), 1);
    t.WaitForText("tillkeep: cannot start the editor: terminal type \"");
    EXPECT_NE(t.Screen().find("\" is unknown"), std::string::npos) << t.Screen();
    EXPECT_EQ(NonBlankRows(t), 1) << t.Screen();  // one line, within 80 columns
    EXPECT_EQ(t.Output().find("\x1b["), std::string::npos) << "no escape sequence was sent";
    EXPECT_TRUE(fs::is_empty(options.directory)) << "DEPOSIT.DAT is not created";
    EXPECT_EQ(t.TerminalProblems(), "");
  }
}

TEST_F(TerminalTypeTest, AKnownTypeThatCannotMoveTheCursorIsRefused) {
  // A printing terminal of the test's own: the entry of "dumb" by another name.
  if (!OwnEntries({}, {"teletype-33-abcdef"})) GTEST_SKIP() << "this machine has no dumb entry";
  // The longest name the line shows whole.
  TmuxOptions options = Options("teletype-33-abcdef");
  TmuxSession t({TILLKEEP_PATH}, options);
  EXPECT_EQ(t.WaitForExit(), 1);
  t.WaitForText("tillkeep: cannot start the editor: \"teletype-33-abcdef\" cannot move the cursor");
  EXPECT_EQ(NonBlankRows(t), 1) << t.Screen();  // within 80 columns
  EXPECT_TRUE(fs::is_empty(options.directory)) << "DEPOSIT.DAT is not created";
  EXPECT_EQ(t.TerminalProblems(), "");
}

TEST_F(TerminalTypeTest, ATerminalWithoutColoursGetsTheMonochromeScheme) {
  if (SystemEntry("vt100").empty()) GTEST_SKIP() << "this machine has no vt100 entry";
  auto menu = [&](std::vector<std::string> args) {
    TmuxOptions options = Options("vt100");
    testing_support::WriteFileBytes(options.directory / "DEPOSIT.DAT", "");
    args.insert(args.begin(), TILLKEEP_PATH);
    TmuxSession t(args, options);
    t.WaitForText(" Quit ");
    t.WaitForSettle();
    const std::string screen = t.ScreenWithColors();
    // The name field of Edit Account stands out from the blank screen.
    t.Press("Enter");
    t.WaitForText("Name of account to edit:");
    t.WaitForSettle();
    const std::string prompt = t.RowWithColors(1);
    t.Press("Enter");
    t.WaitForText(" Quit ");
    t.Press("Up Enter");
    EXPECT_EQ(t.WaitForExit(), 0);
    EXPECT_EQ(t.TerminalProblems(), "");
    return std::make_pair(screen, prompt);
  };
  const auto [colour, prompt] = menu({});
  EXPECT_EQ(colour, menu({"/MONO"}).first);
  // The blue screen shows in the terminal's normal video; only the bar and
  // the field are reversed.
  const std::vector<std::size_t> bar = ReverseStarts(colour);
  ASSERT_EQ(bar.size(), 1u) << colour;
  EXPECT_EQ(colour.find(" Edit Account", bar[0]), colour.find('m', bar[0]) + 1) << colour;
  const std::vector<std::size_t> field = ReverseStarts(prompt);
  ASSERT_EQ(field.size(), 1u) << prompt;
  EXPECT_EQ(field[0], prompt.find("Name of account to edit: ") + 25) << prompt;
}

TEST_F(TerminalTypeTest, CtrlCLeavesTheSizeNotice) {
  TmuxOptions options = Options("tmux-256color");
  options.env.clear();
  options.height = 24;
  testing_support::WriteFileBytes(options.directory / "DEPOSIT.DAT", "");
  TmuxSession t({TILLKEEP_PATH}, options);
  t.WaitForText("press q, Esc or Ctrl-C to leave");
  t.Press("C-c");
  EXPECT_EQ(t.WaitForExit(), 128 + SIGINT);
  EXPECT_EQ(t.Screen().find(kBannerLine), std::string::npos);
  EXPECT_EQ(t.TerminalProblems(), "");
}

}  // namespace
