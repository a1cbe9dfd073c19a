/*
 * Drives the limits list with scripted keys and compares the screen and the file on disk with a
 * table the test changes in step. A test writes its table first, queues the keys, then runs the
 * editor, which reads the file on entry. A run ends either when the script runs dry, leaving the
 * live screen to look at, or with F10 and an answer, where the recorded frame before the question
 * is looked at. The helpers that read rows and find the bar share one pointer to that screen, so
 * they describe the latest run.
 */
#include "editor/limits_editor.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "console/console.h"
#include "console/headless_terminal.h"
#include "console/keys.h"
#include "support/limit_records_support.h"
#include "door/limits_file.h"
#include "support/test_support.h"

namespace editor {
namespace {

namespace keys = console::keys;
using limits_testing::BytesOf;
using limits_testing::LimitsFileBytes;
using limits_testing::SampleLimits;
using limits_testing::SampleTable;
using limits_testing::WriteLimitsFile;

constexpr const char* kTitle =
    "Limits Editor    INS=Insert AFTER current   ENTER=Edit   DEL=Delete    F10=Exit";
// Title and header are 79 characters each, so the tests add one space to match an 80-column screen
// row.
constexpr const char* kHeader =
    "\xC4[Sec]\xC4[MTD]\xC4[MTW]\xC4[MBD]\xC4[MBW]\xC4[MTB]\xC4[MBB]\xC4[MTT]\xC4[MBT]"
    "\xC4\xC4[TC]\xC4\xC4[BC]\xC4\xC4[MORE...]\xC4\xC4";

TEST(LimitRowTextTest, FieldsStandUnderTheirCaptions) {
  // Each number takes a space and at least five places, right-aligned: eleven fields make 66
  // characters, and three more spaces put AUTO at index 69.
  const std::string defaults =
      "     0     0     0     0     0     0     0     0     0    10     5";
  door::LimitRecord auto_account = door::NewFileLimits();
  auto_account.AutoAccount = 2;  // the door reads any non-zero byte as yes
  door::LimitRecord wide = door::NewFileLimits();
  wide.SecurityLevel.Set(123456);
  wide.KByteCost.Set(-42);
  door::LimitRecord widest;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&widest);
  // Bytes 00 00 00 80, read as a little-endian integer, give -2147483648. Each such field is 12
  // characters with its space, so six fill 72 and the cut at 79 leaves seven characters of the
  // next; AUTO falls beyond it.
  for (int i = 0; i < 60; ++i) bytes[i] = i % 4 == 3 ? 0x80 : 0;  // INT32_MIN everywhere
  widest.AutoAccount = 1;

  struct Case {
    const char* name;
    door::LimitRecord record;
    std::string text;
  } cases[] = {
      {"defaults", door::NewFileLimits(), defaults},
      {"auto account", auto_account, defaults + "   AUTO"},
      {"six characters are not filled", wide,
       " 123456     0     0     0     0     0     0     0     0    10   -42"},
      {"cut to 79", widest,
       " -2147483648 -2147483648 -2147483648 -2147483648 -2147483648 -2147483648 -21474"},
  };
  for (const Case& c : cases) EXPECT_EQ(LimitRowText(c.record), c.text) << c.name;

  // [Sec] over columns 2 to 6, [TC] over 57 to 60, [BC] over 63 to 66,
  // AUTO under [MORE...] in columns 70 to 73.
  const std::string header = kHeader;
  const std::string row = LimitRowText(auto_account);
  // substr counts from 0 and the screen from 1, so index 1 is column 2.
  EXPECT_EQ(header.substr(1, 5), "[Sec]");
  EXPECT_EQ(row.substr(5, 1), "0");
  EXPECT_EQ(header.substr(56, 4), "[TC]");
  // The number is five wide and its caption four: it starts one column further left, and both end
  // in column 60.
  EXPECT_EQ(row.substr(55, 5), "   10");
  EXPECT_EQ(header.substr(62, 4), "[BC]");
  EXPECT_EQ(row.substr(61, 5), "    5");
  EXPECT_EQ(header.substr(68, 9), "[MORE...]");
  EXPECT_EQ(row.substr(69, 4), "AUTO");
}

class LimitsEditorTest : public ::testing::Test {
 protected:
  // Runs the editor through the whole script, which must end it.
  void Run() {
    LimitsEditor(con_);
    EXPECT_EQ(term_.KeysLeft(), 0u);
  }
  // Runs the editor until the script runs out: the screen is then what the
  // sysop sees while it waits for the next key. Each run opens the editor
  // anew, so a script is always the whole visit.
  void RunUntilWaiting() {
    // The exception leaves the editor from inside its wait for a key, so the save question is not
    // answered and the screen stays as last drawn.
    EXPECT_THROW(LimitsEditor(con_), console::ScriptExhausted);
    // An earlier RunAndAnswer may have left the pointer on a recorded frame.
    view_ = &con_.screen();
  }
  // Ends the script with F10 and `answer` and runs the whole visit; the
  // screen looked at is then the list as it stood when F10 was pressed.
  void RunAndAnswer(const char* answer) {
    Type({keys::kF10, answer});
    Run();
    // The last frame is the question waiting for its answer, the one before it the list waiting
    // for F10. This holds for an answer of one accepted key. The pointer goes into the terminal's
    // own frames, so look at the screen before another run adds to them.
    view_ = &term_.Frames()[term_.Frames().size() - 2];
  }

  void Type(std::initializer_list<console::ScriptStep> keys) { term_.Type(keys); }
  void Press(console::KeyCode key, int times) {
    for (int i = 0; i < times; ++i) term_.Press(key);
  }

  const console::Screen& screen() const { return *view_; }
  // List row r is screen row r + 2.
  std::string ListRow(int r) const { return common::TrimRight(screen().RowText(r + 2)); }
  // Looks for a black background in column 1, which normal rows have in blue, and returns the list
  // row, not the screen row; 0 means that no bar was found.
  int BarRow() const {
    for (int r = 1; r <= 22; ++r)
      if (screen().At(1, r + 2).bg == con_.scheme.bgBlack) return r;
    return 0;
  }
  // Trailing blanks are dropped on both sides of the comparison, so text checks pass whether or
  // not a row was filled to column 79. Tests that care about the fill look at the cell colours.
  static std::string RowOf(const door::LimitRecord& record) {
    return common::TrimRight(LimitRowText(record));
  }
  // The list rows 1 to 22 as the records `first`, `first` + 1, ... of
  // `records` would show them, blank below the last.
  void ExpectListShows(const std::vector<door::LimitRecord>& records, int first) const {
    for (int r = 1; r <= 22; ++r) {
      // With `first` 9 and 30 records, row 1 wants record 9 and row 22 record 30; with 3 records
      // and `first` 1, rows 4 to 22 must be blank.
      const int n = first + r - 1;
      const std::string want =
          n <= static_cast<int>(records.size()) ? RowOf(records[n - 1]) : std::string();
      EXPECT_EQ(ListRow(r), want) << "list row " << r;
    }
  }

  testing_support::ScratchDir dir_;
  console::HeadlessTerminal term_;
  // Members are built in the order declared: the console needs the terminal, and the view needs
  // the console's screen.
  console::Console con_{term_};
  const console::Screen* view_ = &con_.screen();
};

TEST_F(LimitsEditorTest, OpensOnAMissingFileWithTheBarOnTheDefaultRecord) {
  RunAndAnswer("n");
  // The answer was "n", yet the file is there with one default record: opening the editor creates
  // it, whatever is answered later.
  EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf(door::NewFileLimits()));

  const auto& s = con_.scheme;
  EXPECT_EQ(screen().RowText(1), std::string(kTitle) + " ");
  EXPECT_EQ(screen().RowText(2), std::string(kHeader) + " ");
  EXPECT_EQ(screen().RowText(25), std::string(79, '\xC4') + " ");
  for (int row : {1, 2, 25}) {
    EXPECT_EQ(screen().At(1, row).fg, s.fgWhite);
    EXPECT_EQ(screen().At(1, row).bg, s.bgBlue);
  }
  ExpectListShows({door::NewFileLimits()}, 1);
  for (int x = 1; x <= 79; ++x) {
    EXPECT_EQ(screen().At(x, 3).fg, s.fgWhite) << x;
    EXPECT_EQ(screen().At(x, 3).bg, s.bgBlack) << x;
  }
  EXPECT_EQ(screen().At(80, 3).bg, s.bgBlue);
}

// The colour of cell 79 tells how a row came about: white after a full pass that wrote only its
// text, light gray once the bar has left the row and it was rewritten to full width. The scrolling
// tests rely on this.
TEST_F(LimitsEditorTest, RowsOfAFullPassAreNotFilled) {
  limits_testing::WriteLimitsFile(limits_testing::SampleTable(3));
  RunUntilWaiting();
  // Past the text the cells are those of the cleared screen; the bar row is
  // filled to 79.
  EXPECT_EQ(screen().At(79, 4).fg, con_.scheme.fgWhite);
  EXPECT_EQ(screen().At(2, 4).fg, con_.scheme.fgLightGray);
  EXPECT_EQ(screen().At(2, 4).bg, con_.scheme.bgBlue);
}

TEST_F(LimitsEditorTest, DownStopsOnTheLastRecord) {
  const auto records = limits_testing::SampleTable(3);
  limits_testing::WriteLimitsFile(records);
  Press(keys::kDown, 5);
  RunUntilWaiting();
  EXPECT_EQ(BarRow(), 3);
  ExpectListShows(records, 1);
}

TEST_F(LimitsEditorTest, DownScrollsTheListFromTheBottomRow) {
  const auto records = limits_testing::SampleTable(30);
  limits_testing::WriteLimitsFile(records);
  Press(keys::kDown, 21);
  RunUntilWaiting();
  EXPECT_EQ(BarRow(), 22);
  ExpectListShows(records, 1);

  // Counted from the top again, since the run starts anew: 21 presses reach row 22, and the 22nd
  // scrolls record 23 into it, so row 1 shows record 2.
  Press(keys::kDown, 22);
  RunUntilWaiting();
  EXPECT_EQ(BarRow(), 22);
  ExpectListShows(records, 2);
  // The row the bar left was rewritten (filled, in normal colours), then moved
  // up by the window's scroll, not drawn anew.
  EXPECT_EQ(screen().At(79, 23).fg, con_.scheme.fgLightGray);
  EXPECT_EQ(screen().At(79, 23).bg, con_.scheme.bgBlue);
  // Screen row 22 holds record 21, which the bar had also passed before the scroll moved it up.
  EXPECT_EQ(screen().At(79, 22).fg, con_.scheme.fgLightGray);

  Press(keys::kDown, 30);  // to record 30 and one more
  RunUntilWaiting();
  EXPECT_EQ(BarRow(), 22);
  // Record 30 needs 29 presses and the 30th does nothing; with record 30 on row 22, row 1 holds 30
  // - 21 = 9.
  ExpectListShows(records, 9);
  EXPECT_EQ(RowOf(records[29]), ListRow(22));
}

// After 22 presses of Down the bar is on record 23 and row 1 shows record 2. Going up, 21 presses
// reach that row without a scroll, the 22nd scrolls record 1 in, and the 23rd has nowhere to go.
TEST_F(LimitsEditorTest, UpScrollsTheListDownFromTheTopRow) {
  const auto records = limits_testing::SampleTable(30);
  limits_testing::WriteLimitsFile(records);
  Press(keys::kDown, 22);  // one scroll: row 1 shows record 2
  Press(keys::kUp, 21);
  RunUntilWaiting();
  EXPECT_EQ(BarRow(), 1);
  ExpectListShows(records, 2);

  Press(keys::kDown, 22);
  Press(keys::kUp, 22);
  RunUntilWaiting();
  EXPECT_EQ(BarRow(), 1);
  ExpectListShows(records, 1);
  EXPECT_EQ(screen().At(79, 4).fg, con_.scheme.fgLightGray) << "moved down, not redrawn";

  Press(keys::kDown, 22);
  Press(keys::kUp, 23);
  RunUntilWaiting();
  EXPECT_EQ(BarRow(), 1);
  ExpectListShows(records, 1);
}

TEST_F(LimitsEditorTest, InsOnTheLastRecordAddsADefaultRecordAfterIt) {
  auto records = limits_testing::SampleTable(3);
  limits_testing::WriteLimitsFile(records);
  Type({keys::kDown, keys::kDown, keys::kIns});
  RunAndAnswer("y");
  EXPECT_EQ(BarRow(), 4);
  records.push_back(door::InsertedLimits());
  ExpectListShows(records, 1);
  EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf(records));
}

TEST_F(LimitsEditorTest, InsInTheMiddleMovesTheRecordsBehindIt) {
  auto records = limits_testing::SampleTable(5);
  limits_testing::WriteLimitsFile(records);
  Type({keys::kDown, keys::kIns});
  RunAndAnswer("Y");
  EXPECT_EQ(BarRow(), 3);
  // The bar was on record 2, so the new one becomes record 3, at index 2, and the old records 3 to
  // 5 become 4 to 6.
  records.insert(records.begin() + 2, door::InsertedLimits());
  ExpectListShows(records, 1);
  EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf(records));
}

TEST_F(LimitsEditorTest, InsOnTheBottomRowScrollsFirst) {
  auto records = limits_testing::SampleTable(30);
  limits_testing::WriteLimitsFile(records);
  Press(keys::kDown, 21);
  term_.Press(keys::kIns);
  RunAndAnswer("y");
  // The bar stood on record 22, so the new one is record 23. Row 22 can show it only if the list
  // starts at record 2.
  records.insert(records.begin() + 22, door::InsertedLimits());
  EXPECT_EQ(BarRow(), 22);
  ExpectListShows(records, 2);
  EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf(records));
}

TEST_F(LimitsEditorTest, InsOnAFullTableAndDelOnTheBaseRecordDoNothing) {
  const auto records = limits_testing::SampleTable(100);
  limits_testing::WriteLimitsFile(records);
  Type({keys::kIns, keys::kDel});
  // Answering "y" makes the editor save, so the equal bytes below also show that the table in
  // memory was left alone.
  RunAndAnswer("y");
  EXPECT_EQ(BarRow(), 1);
  ExpectListShows(records, 1);
  EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf(records));
}

TEST_F(LimitsEditorTest, DelRemovesTheRecordAndDrawsTheListFromTheTop) {
  auto records = limits_testing::SampleTable(5);
  limits_testing::WriteLimitsFile(records);
  Type({keys::kDown, keys::kDown, keys::kDel});
  RunAndAnswer("y");
  records.erase(records.begin() + 2);
  // The bar goes back to the first record, not to the one that took the deleted one's place.
  EXPECT_EQ(BarRow(), 1);
  ExpectListShows(records, 1);
  EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf(records));
}

TEST_F(LimitsEditorTest, EnterEditsTheRecordUnderTheBarAndTheListIsDrawnAnew) {
  auto records = limits_testing::SampleTable(3);
  limits_testing::WriteLimitsFile(records);
  // Record 2's TimeCost is 209: field 10 of the form.
  term_.Type({keys::kDown, keys::kEnter});
  Press(keys::kDown, 9);
  Press(keys::kBackspace, 3);
  // Nine presses of Down lead from field 1 to field 10, and three Backspaces empty "209". This F10
  // leaves the form; the one that RunAndAnswer adds leaves the list.
  Type({"25", keys::kF10});
  RunAndAnswer("y");
  records[1].TimeCost.Set(25);
  EXPECT_EQ(BarRow(), 1);
  EXPECT_EQ(screen().RowText(1), std::string(kTitle) + " ");
  ExpectListShows(records, 1);
  EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf(records));
}

TEST_F(LimitsEditorTest, OtherKeysDoNothing) {
  const auto records = limits_testing::SampleTable(3);
  limits_testing::WriteLimitsFile(records);
  // The bar is first moved to record 2, so that a key taken as a move up or to the top would show
  // as well.
  Type({keys::kDown, keys::kEsc, "x ", keys::kTab, keys::kF1, keys::kPgDn, keys::kHome,
        keys::kRight, keys::kBackspace});
  RunUntilWaiting();
  EXPECT_EQ(BarRow(), 2);
  ExpectListShows(records, 1);
}

TEST_F(LimitsEditorTest, SaveQuestionTakesOnlyYOrN) {
  struct Case {
    const char* answer;
    bool saved;
  } cases[] = {{"n", false}, {"N", false}, {"y", true}, {"Y", true}};
  for (const Case& c : cases) {
    // Written anew for each case, because a "y" before it has changed the file.
    auto records = limits_testing::SampleTable(4);
    limits_testing::WriteLimitsFile(records);
    // PgDn's second code is "Q" and F10's "D": an extended key is never an
    // answer, and neither is Esc, Enter or another letter.
    term_.Type({keys::kDown, keys::kDel, keys::kF10});
    term_.Type({keys::kEsc, keys::kEnter, keys::kF10, console::Extended('Y'),
                console::Extended('N'), "x", c.answer});
    Run();
    EXPECT_EQ(screen().RowText(1), "Save your changes? " + std::string(61, ' ')) << c.answer;
    EXPECT_EQ(screen().At(1, 1).fg, con_.scheme.fgWhite);
    EXPECT_EQ(screen().At(1, 1).bg, con_.scheme.bgBlue);
    // The list scrolls inside a window of its own; on return the console must have the default
    // window back.
    EXPECT_EQ(screen().CurrentWindow(), console::Window{});
    if (c.saved) records.erase(records.begin() + 1);
    EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf(records)) << c.answer;
  }
}

// Both visits use the same console. Two records are inserted and then discarded with "n"; had they
// survived in memory, two presses of Down would put the bar on row 3 instead of stopping on row 2.
TEST_F(LimitsEditorTest, EachVisitStartsFromTheFile) {
  limits_testing::WriteLimitsFile(limits_testing::SampleTable(2));
  Type({keys::kIns, keys::kIns, keys::kF10, "n"});
  Run();
  Type({keys::kDown, keys::kDown});
  RunUntilWaiting();
  EXPECT_EQ(limits_testing::LimitsFileBytes(), limits_testing::BytesOf(limits_testing::SampleTable(2)));
  EXPECT_EQ(BarRow(), 2);
  ExpectListShows(limits_testing::SampleTable(2), 1);
}

}  // namespace
}  // namespace editor
