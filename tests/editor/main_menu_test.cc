#include "editor/main_menu.h"

#include <gtest/gtest.h>

#include "console/keys.h"
#include "support/accounts_support.h"

namespace editor {
namespace {

using console::keys::kDown;
using console::keys::kEsc;
using console::keys::kF10;
using console::keys::kUp;
using accounts_testing::ScreenTest;

TEST(MainMenuTextTest, CreditsLineFitsTheTitleBoxAndEndsTheBanner) {
  EXPECT_LE(20 + kCreditsLine.size() - 1, 69u);
  EXPECT_EQ(BannerLines()[2], kCreditsLine);
  EXPECT_EQ(BannerLines().size(), 5u);
}

class MainMenuTest : public ::testing::Test, public ScreenTest {
 protected:
  void SetUp() override { accounts_testing::WriteAccounts({accounts_testing::DoorAccount("Sysop", 5, 6)}); }
  // The bar's row in a frame: the entry in white on black.
  static int BarRow(const console::Screen& s) {
    int bar = 0;
    for (int row = 12; row <= 18; ++row)
      if (s.At(31, row).bg == 0 && s.At(49, row).fg == 15) bar = bar ? -1 : row;
    return bar;
  }
};

TEST_F(MainMenuTest, DrawsTitleAndMenu) {
  term.Type({kUp, "\r"});
  MainMenu(con);
  const console::Screen& menu = term.Frames().front();
  const std::string title_top = "\xC9" + std::string(59, '\xCD') + "\xBB";
  EXPECT_EQ(Row(menu, 1), "");
  EXPECT_EQ(Row(menu, 2), std::string(9, ' ') + title_top);
  EXPECT_EQ(Row(menu, 3), std::string(9, ' ') + "\xBA      TILLKEEP - Online Timevault Maintenance Utility" +
                              std::string(6, ' ') + "\xBA");
  EXPECT_EQ(menu.RowText(4).substr(19, kCreditsLine.size()), kCreditsLine);
  EXPECT_EQ(menu.RowText(5).substr(24, 32), "For Online Timevault version 5.3");
  EXPECT_EQ(Row(menu, 6), std::string(9, ' ') + "\xC8" + std::string(59, '\xCD') + "\xBC");
  const char* entries[] = {" Edit Account      ", " Delete Account    ", " Create Account    ",
                           " List Accounts     ", " Setup Limits      ", " Configuration     ",
                           " Quit              "};
  EXPECT_EQ(Row(menu, 11), std::string(29, ' ') + "\xC9" + std::string(19, '\xCD') + "\xBB");
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(Row(menu, 12 + i), std::string(29, ' ') + "\xBA" + entries[i] + "\xBA") << i;
  EXPECT_EQ(Row(menu, 19), std::string(29, ' ') + "\xC8" + std::string(19, '\xCD') + "\xBC");
  EXPECT_EQ(Row(menu, 20), "");

  // Colours: a blue screen, yellow titles on cyan in a white frame, the
  // entries light cyan on red in a yellow frame, the bar white on black.
  EXPECT_EQ(menu.At(1, 1).bg, 1);
  EXPECT_EQ(menu.At(10, 2).fg, 15);
  EXPECT_EQ(menu.At(10, 2).bg, 3);
  EXPECT_EQ(menu.At(17, 3).fg, 14);
  EXPECT_EQ(menu.At(17, 3).bg, 3);
  EXPECT_EQ(menu.At(30, 11).fg, 14);
  EXPECT_EQ(menu.At(30, 11).bg, 4);
  EXPECT_EQ(menu.At(31, 13).fg, 11);
  EXPECT_EQ(menu.At(31, 13).bg, 4);
  EXPECT_EQ(BarRow(menu), 12);
}

TEST_F(MainMenuTest, BarWrapsAndIgnoresOtherKeys) {
  term.Type({kUp, kDown, kDown, kEsc, "x", kF10, console::keys::kPgDn, kUp, kUp, "\r"});
  MainMenu(con);
  std::vector<int> bars;
  for (const auto& frame : term.Frames()) bars.push_back(BarRow(frame));
  bars.pop_back();  // the cleared screen after Quit
  std::vector<int> expected{12, 18, 12, 13, 13, 13, 13, 13, 12, 18};
  EXPECT_EQ(bars, expected);
}

TEST_F(MainMenuTest, QuitClearsTheScreenInLightGrayOnBlack) {
  for (bool mono : {false, true}) {
    ScreenTest t;
    t.con.SetColorScheme(mono);
    t.term.Type({kUp, "\r"});
    MainMenu(t.con);
    EXPECT_EQ(t.term.KeysLeft(), 0u);
    const console::Screen& last = t.LastFrame();
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column) {
        const console::Cell& cell = last.At(column, row);
        ASSERT_TRUE(cell.ch == ' ' && cell.fg == 7 && cell.bg == 0) << mono << " " << column << "," << row;
      }
  }
}

TEST_F(MainMenuTest, MonochromeMenu) {
  con.SetColorScheme(true);
  term.Type({kUp, "\r"});
  MainMenu(con);
  const console::Screen& menu = term.Frames().front();
  EXPECT_EQ(menu.At(1, 1).bg, 0);                                     // blue is black
  EXPECT_EQ(menu.At(31, 12).fg, 15);                                  // the bar: white
  EXPECT_EQ(menu.At(31, 12).bg, 7);                                   // on light gray
  EXPECT_EQ(menu.At(31, 13).fg, 7);
  EXPECT_EQ(menu.At(31, 13).bg, 0);
}

TEST_F(MainMenuTest, EachEntryCallsItsScreenAndComesBackToEditAccount) {
  // Entry 4 (List) with the bar moved there, then Entry 2 (Delete) and
  // entry 1 (Edit) that return without a change, then entry 3 (Create).
  term.Type({kDown, kDown, kDown, "\r", "\r", " "});     // List: all, then the final key
  term.Type({kDown, "\r", "nobody\r"});                  // Delete: Not found.
  term.Type({"\r", "sysop\r", "q"});                     // Edit: Q at the match
  term.Type({kDown, kDown, "\r", "new\r", kF10});        // Create
  term.Type({kUp, "\r"});
  MainMenu(con);
  EXPECT_EQ(term.KeysLeft(), 0u);
  EXPECT_EQ(accounts_testing::Names(accounts_testing::ReadAccounts()),
            (std::vector<std::string>{"Sysop", "New"}));
  // Every menu drawn after a screen has the bar on Edit Account.
  int menus = 0;
  for (std::size_t i = 0; i < term.Frames().size(); ++i) {
    const auto& frame = term.Frames()[i];
    if (Row(frame, 3).find("TILLKEEP - Online") == std::string::npos) continue;
    if (i == 0 || Row(term.Frames()[i - 1], 3).find("TILLKEEP - Online") == std::string::npos) {
      ++menus;
      EXPECT_EQ(BarRow(frame), 12) << i;
    }
  }
  EXPECT_EQ(menus, 5);
}

}  // namespace
}  // namespace editor
