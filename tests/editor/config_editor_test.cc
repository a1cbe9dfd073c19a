/*
 * Each test queues its keys on a headless terminal first, runs the configuration editor on a
 * console over that terminal, then compares the configuration file byte for byte and the finished
 * screen row by row. The order matters, since the editor reads its whole script in one call and a
 * script that runs out ends that call with an exception. Expected files are built by changing a
 * copy of the record that was written, so a stray change to another field shows up as well.
 */
#include <gtest/gtest.h>

#include "common/error.h"
#include "common/text.h"
#include "console/console.h"
#include "console/headless_terminal.h"
#include "console/keys.h"
#include "door/config_file.h"
#include "editor/config_editor.h"
#include "support/config_support.h"
#include "support/test_support.h"

namespace editor {
namespace {

namespace keys = console::keys;

using config_testing::BytesOf;
using config_testing::ConfigFileBytes;
using config_testing::SampleConfig;
using config_testing::WriteConfigFile;

class ConfigEditorTest : public ::testing::Test {
 protected:
  // Checks both ends of the script: too few keys make the terminal throw, and a key left over
  // means the editor returned sooner than the test meant it to.
  void Run() {
    ConfigEditor(con_);
    EXPECT_EQ(term_.KeysLeft(), 0u);
  }
  // For a look at the screen in mid-edit: with no keys queued the editor throws at its first read,
  // and the screen stays as it was drawn up to then.
  void RunUntilWaiting() { EXPECT_THROW(ConfigEditor(con_), console::ScriptExhausted); }

  void Type(std::initializer_list<console::ScriptStep> keys) { term_.Type(keys); }
  void Press(console::KeyCode key, int times) {
    for (int i = 0; i < times; ++i) term_.Press(key);
  }
  // Moves from field 1 to field n with Down.
  void GoToField(int n) { Press(keys::kDown, n - 1); }

  // Rows count from 1. Blanks at the end are dropped, so an expected row needs no padding to the
  // screen's width.
  std::string Row(int row) const { return common::TrimRight(con_.screen().RowText(row)); }

  testing_support::ScratchDir dir_;
  // Must stand before con_, which is built on it and so has to be destroyed first.
  console::HeadlessTerminal term_;
  console::Console con_{term_};
};

// No file is written beforehand, so the first run has to create it, and it does so before any key
// is read. The second run then starts from that file.
TEST_F(ConfigEditorTest, FirstUseCreatesTheFileWithTheDefaultsAndShowsThem) {
  RunUntilWaiting();
  EXPECT_EQ(ConfigFileBytes(), BytesOf(door::DefaultConfig()));

  const char* rows[] = {
      "Use the Up and Down cursor keys to move between fields.",
      "Press F10 to exit.",
      "",
      "",
      "SysOp Name........... Wyn Marrable",
      "BBS Name............. The Lamplight BBS",
      "Sysop Security Level........... 32000",
      "Password for remote editing....",
      "",
      "Log filename (BLANK=none. Example: C:\\RA\\DEPOSIT.LOG)",
      ":C:\\RA\\DEPOSIT.LOG",
      "",
      "Path to DOBBS.BAT (BLANK=none.  Example: C:\\FD\\).",
      ":C:\\FD\\",
      "",
      "Number of days to keep transaction history. 31",
      "Minimum number of minutes required to rob.. 10",
      "Minimum number of KB required to rob....... 50",
      "",
      "",
  };
  for (int row = 1; row <= 20; ++row) EXPECT_EQ(Row(row), rows[row - 1]) << "row " << row;
  EXPECT_EQ(con_.screen().At(1, 1).fg, con_.scheme.fgLightGray);
  EXPECT_EQ(con_.screen().At(1, 1).bg, con_.scheme.bgBlue);
  // Field 1 is being edited.
  EXPECT_EQ(con_.screen().At(23, 5).bg, con_.scheme.bgGray);

  Type({keys::kF10, "n"});
  Run();
  EXPECT_EQ(ConfigFileBytes(), BytesOf(door::DefaultConfig()));
}

TEST_F(ConfigEditorTest, HistoryDaysAreSavedOnYOnly) {
  // The file is written anew for both answers, since the Y round has changed it by the time N is
  // tried.
  for (const char* answer : {"Y", "N"}) {
    const door::ConfigRecord config = SampleConfig();
    WriteConfigFile(config);
    GoToField(7);
    Press(keys::kBackspace, 2);
    Type({"60", keys::kF10, answer});
    Run();
    // The screen shows 60 after N too: the form keeps the edit whatever the answer, and the file
    // alone tells the two apart.
    EXPECT_EQ(Row(16), "Number of days to keep transaction history. 60");
    EXPECT_EQ(Row(20), "Save changes?");
    door::ConfigRecord expected = config;
    if (answer[0] == 'Y') expected.HistoryDays.Set(60);
    EXPECT_EQ(ConfigFileBytes(), BytesOf(expected)) << answer;
  }
}

// The record is 304 bytes, the 400 less the tail of 96. A save must neither cut the file down to
// the record nor touch what follows it.
TEST_F(ConfigEditorTest, ASaveWritesTheFirstRecordOnly) {
  const door::ConfigRecord config = SampleConfig();
  const std::string tail(96, '\x5A');  // 400 bytes in all
  WriteConfigFile(config, tail);
  Press(keys::kBackspace, 12);
  Type({"Bob", keys::kF10, "y"});
  Run();
  const std::string bytes = ConfigFileBytes();
  ASSERT_EQ(bytes.size(), 400u);
  const std::string before = BytesOf(config) + tail;
  // The name begins with its length at offset 13, behind 13 reserved bytes, and its text follows
  // at 14. "Bob" therefore changes bytes 13 to 16.
  EXPECT_EQ(bytes.substr(0, 13), before.substr(0, 13)) << "reserved bytes";
  EXPECT_EQ(bytes[13], 3);
  EXPECT_EQ(bytes.substr(14, 3), "Bob");
  // This takes in the rest of the old name: a shorter text leaves the characters behind it as they
  // were.
  EXPECT_EQ(bytes.substr(17), before.substr(17));
}

TEST_F(ConfigEditorTest, TextFieldsAreTrimmedCutAndCasedAsTheyAreLeft) {
  door::ConfigRecord config = SampleConfig();
  // Five more than the field holds: leaving field 1 cuts the name to 50.
  config.SysOpName.Set(std::string(55, 'a'));
  config.BbsName.Set("  The Lamplight BBS  ");
  config.LogFileName.Set("c:\\ra\\deposit.log");
  config.DobbsBatPath.Set("c:\\fd\\");
  WriteConfigFile(config);
  // Fields 1 to 5 are passed through; F10 leaves field 5, so field 6 keeps
  // its lower case.
  GoToField(5);
  // F10 leaves a field just as Down does, so the log filename gets its upper case here although
  // the cursor never moves on.
  Type({keys::kF10, "y"});
  Run();
  door::ConfigRecord expected = config;
  expected.SysOpName.Set(std::string(50, 'a'));
  expected.BbsName.Set("The Lamplight BBS");
  expected.LogFileName.Set("C:\\RA\\DEPOSIT.LOG");
  EXPECT_EQ(ConfigFileBytes(), BytesOf(expected));
  EXPECT_EQ(Row(6), "BBS Name............. The Lamplight BBS");
  EXPECT_EQ(Row(11), ":C:\\RA\\DEPOSIT.LOG");
  EXPECT_EQ(Row(14), ":c:\\fd\\");
}

TEST_F(ConfigEditorTest, LongNamesKeepToTheirRows) {
  door::ConfigRecord config = SampleConfig();
  config.SysOpName.Set(std::string(60, 's'));
  config.BbsName.Set(std::string(60, 'b'));
  WriteConfigFile(config);
  RunUntilWaiting();
  EXPECT_EQ(Row(5).substr(0, 22), "SysOp Name........... ");
  // The 22 columns of the label and 57 of the name make 79, so the last three letters are not
  // shown and nothing runs on into row 7.
  EXPECT_EQ(Row(6), "BBS Name............. " + std::string(57, 'b'));
  EXPECT_EQ(Row(7), "Sysop Security Level........... 32000");
  EXPECT_EQ(Row(18), "Minimum number of KB required to rob....... 50");
}

TEST_F(ConfigEditorTest, NumberFieldsStoreWhatReadNumberMakesOfTheText) {
  struct Case {
    const char* typed;  // over an emptied days field
    // A blank after the sign is skipped, "a7b" keeps its 7, and a fraction gives 0, not its whole
    // part. Of "123456" the sixth digit is read but not taken, as the field has five cells.
    std::int32_t days;
  } cases[] = {{"- 5", -5}, {"90", 90}, {"1.5", 0}, {"-", 0}, {"", 0}, {"a7b", 7}, {"123456", 12345}};
  for (const Case& c : cases) {
    WriteConfigFile(SampleConfig());
    GoToField(7);
    Press(keys::kBackspace, 2);
    term_.Type(c.typed);
    Type({keys::kF10, "y"});
    Run();
    door::ConfigRecord expected = SampleConfig();
    expected.HistoryDays.Set(c.days);
    EXPECT_EQ(ConfigFileBytes(), BytesOf(expected)) << c.typed;
    // The row shows the stored number, not the typed text: an emptied field comes back as 0.
    EXPECT_EQ(Row(16), "Number of days to keep transaction history. " + std::to_string(c.days));
  }
}

TEST_F(ConfigEditorTest, ThePasswordNeverReachesTheScreen) {
  WriteConfigFile(SampleConfig());  // password QWXZ
  GoToField(4);
  // Left puts the "m" between "k" and "v", so the password becomes QWXZkmv and is stored in
  // capitals. It has seven characters, hence seven stars.
  Type({"kv", keys::kLeft, "m", keys::kDown, keys::kF10, "y"});
  Run();
  // While the field is edited and after it was left.
  const auto& frames = term_.Frames();
  // There is a frame for each key read. The last three were waiting for Down, F10 and "y", so the
  // third from the end still has the password field open.
  EXPECT_EQ(common::TrimRight(frames[frames.size() - 3].RowText(8)),
            "Password for remote editing.... *******");
  EXPECT_EQ(Row(8), "Password for remote editing.... *******");
  door::ConfigRecord expected = SampleConfig();
  expected.RemoteEditPassword.Set("QWXZKMV");
  EXPECT_EQ(ConfigFileBytes(), BytesOf(expected));
  for (const console::Screen& frame : term_.Frames())
    for (int row = 1; row <= console::kRows; ++row) {
      // Upper case catches the letters as typed and as stored. Pairs are searched because single
      // letters occur in the labels; "KV" would show before Left and "KM" after the insertion.
      const std::string text = common::UpperText(frame.RowText(row));
      EXPECT_EQ(text.find("QW"), std::string::npos) << text;
      EXPECT_EQ(text.find("KV"), std::string::npos) << text;
      EXPECT_EQ(text.find("KM"), std::string::npos) << text;
    }
}

TEST_F(ConfigEditorTest, SaveQuestionTakesOnlyYOrN) {
  for (const char* answer : {"y", "n"}) {
    WriteConfigFile(SampleConfig());
    GoToField(8);
    Press(keys::kBackspace, 2);
    // None of the keys before the last may answer, not even the extended keys that carry the
    // letters Y and N as their code. Run confirms that all of them were read.
    Type({"5", keys::kF10, keys::kEsc, keys::kEnter, keys::kF10, console::Extended('Y'),
          console::Extended('N'), "q", answer});
    Run();
    door::ConfigRecord expected = SampleConfig();
    if (answer[0] == 'y') expected.MinRobMinutes.Set(5);
    EXPECT_EQ(ConfigFileBytes(), BytesOf(expected)) << answer;
  }
}

TEST_F(ConfigEditorTest, AShortFileIsARuntimeError) {
  // 200 bytes end inside the 304 of the record.
  testing_support::WriteFileBytes(door::kConfigFileName, BytesOf(SampleConfig()).substr(0, 200));
  EXPECT_THROW(ConfigEditor(con_), common::RuntimeError);
}

}  // namespace
}  // namespace editor
