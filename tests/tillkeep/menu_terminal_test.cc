// tillkeep itself on a real terminal: the menu drawn by the console kit in
// colour and in monochrome, the keys of a form, and the terminal given back.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "support/tmux_session.h"


namespace tillkeep {
namespace {

using testing_support::CellColors;
using testing_support::ScratchDir;
using testing_support::TmuxSession;

class MenuTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    testing_support::WriteFileBytes("DEPOSIT.DAT", "");
  }
  ScratchDir dir_;
};

TEST_F(MenuTerminalTest, MenuInColourAndQuit) {
  TmuxSession t({TILLKEEP_PATH});
  t.WaitForText("Edit Account");
  t.WaitForSettle();
  const int bar = 31;  // the menu's entries start right of its frame in column 30
  int row = 1;
  while (row < 25 && t.Row(row).find("Edit Account") == std::string::npos) ++row;
  // The bar is white on black, the other entries light cyan on red.
  EXPECT_EQ(t.ColorsAt(bar, row), (CellColors{15, 0}));
  EXPECT_EQ(t.ColorsAt(bar, row + 1), (CellColors{11, 4}));
  EXPECT_NE(t.Row(row + 6).find("║ Quit              ║"), std::string::npos);
  t.Press("Up");  // round to Quit
  t.WaitForSettle();
  EXPECT_EQ(t.ColorsAt(bar, row + 6), (CellColors{15, 0}));
  EXPECT_EQ(t.ColorsAt(bar, row), (CellColors{11, 4}));
  t.Press("Enter");
  EXPECT_EQ(t.WaitForExit(), 0);
  EXPECT_EQ(t.TerminalProblems(), "");
}

TEST_F(MenuTerminalTest, MonochromeMenu) {
  TmuxSession t({TILLKEEP_PATH, "/MONO"});
  t.WaitForText("Edit Account");
  t.WaitForSettle();
  int row = 1;
  while (row < 25 && t.Row(row).find("Edit Account") == std::string::npos) ++row;
  // White on light gray for the bar, light gray on black for the rest.
  EXPECT_EQ(t.ColorsAt(31, row), (CellColors{15, 7}));
  EXPECT_EQ(t.ColorsAt(31, row + 1), (CellColors{7, 0}));
  t.Press("Up Enter");
  EXPECT_EQ(t.WaitForExit(), 0);
  EXPECT_EQ(t.TerminalProblems(), "");
}

TEST_F(MenuTerminalTest, EscThenZeroLeavesAForm) {
  TmuxSession t({TILLKEEP_PATH});
  t.WaitForText("Edit Account");
  t.Press("Down Down Enter");  // Create Account
  t.WaitForText("Name of account");
  t.Type("john smith");
  t.Press("Enter");
  t.WaitForText("Time Balance");
  t.Press("Escape");
  t.Type("0");
  t.WaitForTextGone("Time Balance");
  t.WaitForText("Edit Account");
  EXPECT_EQ(testing_support::ReadFileBytes("DEPOSIT.DAT").size(), 151u);
  t.Press("Up Enter");
  EXPECT_EQ(t.WaitForExit(), 0);
  EXPECT_EQ(t.TerminalProblems(), "");
}

}  // namespace
}  // namespace tillkeep

