// tillkeep on a real terminal, in tmux: NO_COLOR gives the monochrome screen
// exactly as /MONO does, and a terminal of type "dumb" is refused with one
// line instead of a garbled screen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/tmux_session.h"


namespace {

using testing_support::ScratchDir;
using testing_support::TmuxOptions;
using testing_support::TmuxSession;

class ColourTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    testing_support::WriteFileBytes(dir_.path() / "DEPOSIT.DAT", "");
  }

  // The main menu as the sysop sees it, colours and attributes included;
  // then Quit (the bar goes up from Edit Account to Quit).
  std::string MenuWithColors(const std::vector<std::string>& args,
                             const std::vector<std::string>& env) {
    TmuxOptions options;
    options.env = env;
    options.directory = dir_.path();
    std::vector<std::string> command = {TILLKEEP_PATH};
    command.insert(command.end(), args.begin(), args.end());
    TmuxSession t(command, options);
    t.WaitForText(" Quit ");
    t.WaitForSettle();
    std::string screen = t.ScreenWithColors();
    t.Press("Up Enter");
    EXPECT_EQ(t.WaitForExit(), 0);
    EXPECT_EQ(t.TerminalProblems(), "");
    return screen;
  }

  ScratchDir dir_;
};

TEST_F(ColourTerminalTest, NoColorGivesTheMonochromeScreen) {
  const std::string mono = MenuWithColors({"/MONO"}, {});
  const std::string colour = MenuWithColors({}, {});
  ASSERT_NE(mono, colour);
  EXPECT_EQ(MenuWithColors({}, {"NO_COLOR=1"}), mono);
  EXPECT_EQ(MenuWithColors({"/MONO"}, {"NO_COLOR=yes"}), mono);
  // Set but empty is as if it were not set.
  EXPECT_EQ(MenuWithColors({}, {"NO_COLOR="}), colour);
  // Two parameters: the editor in colour, unless NO_COLOR says otherwise.
  EXPECT_EQ(MenuWithColors({"C:\\RA\\", "/MONO"}, {"NO_COLOR=1"}), mono);
}

TEST_F(ColourTerminalTest, ADumbTerminalIsRefusedWithOneLine) {
  TmuxOptions options;
  options.term = "dumb";
  options.directory = dir_.path();
  TmuxSession t({TILLKEEP_PATH}, options);
  EXPECT_EQ(t.WaitForExit(), 1);
  t.WaitForText("TERM is \"dumb\"");
  int lines = 0;
  for (const std::string& row : t.Rows())
    if (row.find_first_not_of(' ') != std::string::npos) ++lines;
  EXPECT_LE(lines, 2) << t.Screen();  // one line, wrapped at 80 columns at most
  EXPECT_EQ(t.Output().find("\x1b["), std::string::npos) << "no escape sequence was sent";
  EXPECT_EQ(t.TerminalProblems(), "");
}

}  // namespace

