// The limits and configuration editors of the built tillkeep on a real
// terminal: tillkeep inside tmux at 80 x 25, reached through the main menu.
#include <gtest/gtest.h>

#include <string>

#include "door/config_file.h"
#include "support/limit_records_support.h"
#include "door/limits_file.h"
#include "support/test_support.h"
#include "support/tmux_session.h"


namespace tillkeep {
namespace {

using testing_support::TmuxOptions;
using testing_support::TmuxSession;

class EditorsTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    // An account file, so that tillkeep goes straight to its menu.
    testing_support::WriteFileBytes("DEPOSIT.DAT", "");
    options_.directory = dir_.path();
  }

  // Starts tillkeep and chooses the menu entry `entry` (1 to 7).
  void OpenMenuEntry(TmuxSession& t, int entry) {
    t.WaitForText("Setup Limits");
    for (int i = 1; i < entry; ++i) t.Press("Down");
    t.Press("Enter");
  }
  // Back on the menu: Up from Edit Account reaches Quit.
  static void Quit(TmuxSession& t) {
    t.WaitForText("Setup Limits");
    t.Press("Up Enter");
    EXPECT_EQ(t.WaitForExit(), 0);
    EXPECT_EQ(t.TerminalProblems(), "");
  }

  testing_support::ScratchDir dir_;
  TmuxOptions options_;
};

TEST_F(EditorsTerminalTest, LimitsEditorInsertsEditsAndSavesARecord) {
  TmuxSession t({TILLKEEP_PATH}, options_);
  OpenMenuEntry(t, 5);
  t.WaitForRow(1, "Limits Editor    INS=Insert AFTER current");
  // The missing file was created with the base record.
  EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf(door::NewFileLimits()));
  EXPECT_EQ(t.Row(2),
            "─[Sec]─[MTD]─[MTW]─[MBD]─[MBW]─[MTB]─[MBB]─[MTT]─[MBT]──[TC]──[BC]──[MORE...]── ");
  std::string line;
  for (int i = 0; i < 79; ++i) line += "─";
  EXPECT_EQ(t.Row(25), line + " ");

  // A new record after the base record, then its form: level 20, time cost 12.
  t.Press("IC");
  t.WaitForRow(4, "    10     5");
  t.Press("Enter");
  t.WaitForRow(4, "[SEC]  Security Level.................... 0");
  t.Press("BSpace");
  t.Type("20");
  for (int i = 0; i < 9; ++i) t.Press("Down");
  t.Press("BSpace BSpace");
  t.Type("12");
  t.Press("F10");
  t.WaitForRow(4, "    20     0     0     0     0     0     0     0     0    12     5");
  t.Press("F10");
  t.WaitForRow(1, "Save your changes? ");
  t.Type("y");
  Quit(t);

  door::LimitRecord added = door::InsertedLimits();
  added.SecurityLevel.Set(20);
  added.TimeCost.Set(12);
  EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf({door::NewFileLimits(), added}));
}

TEST_F(EditorsTerminalTest, ConfigEditorSavesThePasswordAndTheHistoryDays) {
  TmuxSession t({TILLKEEP_PATH}, options_);
  OpenMenuEntry(t, 6);
  t.WaitForText("Number of days to keep transaction history. 31");
  t.Press("Down Down Down");
  t.Type("hush");
  t.WaitForRow(8, "Password for remote editing.... ****");
  t.Press("Down Down Down");
  t.Press("BSpace BSpace");
  t.Type("60");
  t.Press("F10");
  t.WaitForRow(20, "Save changes? ");
  t.Type("y");
  Quit(t);
  // Not a byte of the password went to the terminal.
  EXPECT_EQ(t.Output().find("hush"), std::string::npos);
  EXPECT_EQ(t.Output().find("HUSH"), std::string::npos);

  door::ConfigRecord expected = door::DefaultConfig();
  expected.RemoteEditPassword.Set("HUSH");
  expected.HistoryDays.Set(60);
  const std::string bytes = testing_support::ReadFileBytes(door::kConfigFileName);
  EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(&expected), sizeof expected));
}

}  // namespace
}  // namespace tillkeep

