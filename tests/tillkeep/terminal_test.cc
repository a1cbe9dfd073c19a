// The built tillkeep on a real terminal: inside tmux at 80 x 25, typed at
// with send-keys, read back with capture-pane, its files checked after.

#include <gtest/gtest.h>

#include "door/account.h"
#include "common/date.h"
#include "support/accounts_support.h"
#include "support/test_support.h"
#include "support/tmux_session.h"


namespace tillkeep {
namespace {

using accounts_testing::BytesOf;
using accounts_testing::DoorAccount;
using accounts_testing::ReadAccounts;
using accounts_testing::WriteAccounts;
using testing_support::TmuxOptions;
using testing_support::TmuxSession;

constexpr const char* kBannerLine = "TILLKEEP - Timevault Sysop's Maintenance Utility";

class TillkeepTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    options_.env = {"TILLKEEP_TODAY=1994-03-05"};
  }
  // Starts tillkeep and waits for its main menu.
  std::unique_ptr<TmuxSession> StartAtMenu(std::vector<std::string> args = {}) {
    args.insert(args.begin(), TILLKEEP_PATH);
    auto t = std::make_unique<TmuxSession>(args, options_);
    t->WaitForText(" Quit              ");
    return t;
  }
  // From the menu with the bar on Edit Account: Quit, and the program ends
  // with its banner on a restored terminal.
  static void Quit(TmuxSession& t) {
    t.Press("Up Enter");
    EXPECT_EQ(t.WaitForExit(), 0);
    t.WaitForText(kBannerLine);
    EXPECT_EQ(t.TerminalProblems(), "");
  }

  testing_support::ScratchDir dir_;
  TmuxOptions options_;
};

TEST_F(TillkeepTerminalTest, CreateEditListDeleteAndQuit) {
  const door::AccountRecord sysop = DoorAccount("Sysop", 600, 12);
  WriteAccounts({sysop, DoorAccount("Old Caller", 5, 5)});
  auto t = StartAtMenu();
  EXPECT_EQ(t->Row(3).rfind("         ║      TILLKEEP - Online Timevault Maintenance Utility", 0), 0u)
      << t->Row(3);

  // Create «mary ann» with 30 minutes; F10 stores the form.
  t->Press("Down Down Enter");
  t->WaitForText("Name of account create:");
  t->Type("mary ann");
  t->Press("Enter");
  t->WaitForText("Press F10 to exit.");
  t->Press("BSpace");
  t->Type("30");
  t->Press("F10");
  t->WaitForText(" Quit              ");

  // Edit her: 7 KBytes, saved.
  t->Press("Enter");
  t->WaitForText("Name of account to edit:");
  t->Type("mary");
  t->Press("Enter");
  t->WaitForText("Match found: Mary Ann.  Edit this account? (Y,N,Quit):");
  t->Type("y");
  t->WaitForRow(6, "Name........................... Mary Ann");
  EXPECT_EQ(t->Row(7).substr(0, 34), "Time Balance................... 30");
  t->Press("Down BSpace");
  t->Type("7");
  t->Press("F10");
  t->WaitForText("Save changes?");
  t->Type("y");
  t->WaitForText(" Quit              ");

  // List them all.
  t->Press("Down Down Down Enter");
  t->WaitForText("Name of account(s) to list: (ENTER=ALL):");
  t->Press("Enter");
  t->WaitForText("Press any key...");
  EXPECT_EQ(t->Row(2).substr(0, 67),
            "Sysop................................... Time:   600  KBytes:    12");
  EXPECT_EQ(t->Row(3).substr(0, 67),
            "Old Caller.............................. Time:     5  KBytes:     5");
  EXPECT_EQ(t->Row(4).substr(0, 67),
            "Mary Ann................................ Time:    30  KBytes:     7");
  t->Press("Escape");
  t->WaitForText(" Quit              ");

  // Delete the old caller.
  t->Press("Down Enter");
  t->WaitForText("Name of account to delete:");
  t->Type("old");
  t->Press("Enter");
  t->WaitForText("Delete this account? (Y,N,Quit):");
  t->Type("y");
  t->WaitForText("Deleted.");
  t->WaitForText(" Quit              ");
  Quit(*t);

  common::SetTodayForTesting(common::CalendarDate{1994, 3, 5});
  door::AccountRecord mary = door::InitNewAccount("Mary Ann");
  common::SetTodayForTesting(std::nullopt);
  mary.TimeBalance.Set(30);
  mary.KByteBalance.Set(7);
  EXPECT_EQ(BytesOf(ReadAccounts()), BytesOf({sysop, mary}));
  EXPECT_FALSE(std::filesystem::exists("tempdel$.dat"));
}

TEST_F(TillkeepTerminalTest, MonochromeMenu) {
  WriteAccounts({});
  auto colour = StartAtMenu();
  EXPECT_NE(colour->RowWithColors(12).find("\x1b[97m\x1b[40m Edit Account"), std::string::npos)
      << colour->RowWithColors(12);
  EXPECT_NE(colour->RowWithColors(13).find("\x1b[93m\x1b[41m║\x1b[96m Delete Account"), std::string::npos)
      << colour->RowWithColors(13);
  Quit(*colour);

  for (const char* mono : {"/MONO", "/mono"}) {
    auto t = StartAtMenu({mono});
    // The bar white on light gray, the entries light gray on black, and no
    // colour but black, light gray and white anywhere.
    EXPECT_NE(t->RowWithColors(12).find("\x1b[97m\x1b[47m Edit Account"), std::string::npos)
        << t->RowWithColors(12);
    EXPECT_NE(t->RowWithColors(13).find("\x1b[37m║ Delete Account    ║"), std::string::npos)
        << t->RowWithColors(13);
    const std::string screen = t->ScreenWithColors();
    for (const char* colour_code : {"[41m", "[44m", "[46m", "[93m", "[96m"})
      EXPECT_EQ(screen.find(colour_code), std::string::npos) << mono << " " << colour_code;
    Quit(*t);
  }
}

TEST_F(TillkeepTerminalTest, MissingFileQuestion) {
  {
    TmuxSession t({TILLKEEP_PATH}, options_);
    t.WaitForText("Do you want to (C)reate the file or (Q)uit? (C,Q):");
    EXPECT_EQ(t.Row(1).substr(0, 52), "ERROR.  Timevault Datafile (DEPOSIT.DAT) is missing.");
    t.Type("xq");
    EXPECT_EQ(t.WaitForExit(), 0);
    EXPECT_EQ(t.Screen().find(kBannerLine), std::string::npos);
    EXPECT_EQ(t.Screen().find("xq"), std::string::npos);  // no echo
    EXPECT_FALSE(std::filesystem::exists("DEPOSIT.DAT"));
    EXPECT_EQ(t.TerminalProblems(), "");
  }
  TmuxSession t({TILLKEEP_PATH}, options_);
  t.WaitForText("(C,Q):");
  t.Type("c");
  t.WaitForText(" Quit              ");
  EXPECT_EQ(std::filesystem::file_size("DEPOSIT.DAT"), 0u);
  Quit(t);
}

TEST_F(TillkeepTerminalTest, CreateKeepsAFileThatAppearedWhileTheQuestionWaited) {
  TmuxSession t({TILLKEEP_PATH}, options_);
  t.WaitForText("(C,Q):");
  // The door made the file meanwhile: "C" must not empty it.
  const door::AccountRecord sysop = DoorAccount("Sysop", 600, 12);
  WriteAccounts({sysop});
  t.Type("c");
  t.WaitForText(" Quit              ");
  EXPECT_EQ(BytesOf(ReadAccounts()), BytesOf(sysop));
  Quit(t);
}

TEST_F(TillkeepTerminalTest, RuntimeErrorInAScreenRestoresTheTerminalFirst) {
  WriteAccounts({DoorAccount("Sysop")});
  auto t = StartAtMenu();
  // List Accounts opens the file without asking for it first.
  std::filesystem::remove("DEPOSIT.DAT");
  t->Press("Down Down Down Enter");
  EXPECT_EQ(t->WaitForExit(), 2);
  t->WaitForText("Runtime error 2");
  EXPECT_EQ(t->Screen().find(kBannerLine), std::string::npos);
  EXPECT_EQ(t->TerminalProblems(), "");
}

}  // namespace
}  // namespace tillkeep

