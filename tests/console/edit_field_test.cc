/*
 * Runs the line editor EditField on scripted keys and checks what it returns, what it leaves in
 * the caller's string and what it draws. Field prepares a coloured screen and puts the cursor
 * where the edit is to start; Edit queues the script and then calls EditField. The state during an
 * edit is read from the frames the terminal recorded, the state after it from the console's own
 * screen. A table holds the key by key behaviour, and single tests cover colours, masking, windows
 * and a script that runs out.
 */
#include "console/edit_field.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless_terminal.h"

namespace console {
namespace {

using namespace keys;

// The field starts at (10, 5) of a screen cleared white on blue, the way the
// screens ask for a value.
constexpr int kOriginX = 10;
constexpr int kOriginY = 5;

struct Field {
  HeadlessTerminal term;
  Console con{term};

  Field() {
    con.SetForeground(con.scheme.fgWhite);
    con.SetBackground(con.scheme.bgBlue);
    con.ClearWindow();
    // EditField takes its origin from the cursor, so this move decides where the field begins, and
    // nothing may move the cursor between here and the edit.
    con.MoveCursor(kOriginX, kOriginY);
  }

  // The mode by its letter, as the screens name it.
  ExitCode Edit(const std::vector<ScriptStep>& script, std::string& text, int width,
                char fill = ' ', char mode = ' ') {
    // The whole script is queued up front, since EditField does not return until it reads an
    // ending key such as Enter, Up, Down or F10.
    for (const ScriptStep& step : script) term.Type({step});
    return EditField(con, text, con.scheme.fgBlack, con.scheme.bgGray, width, fill,
                     FieldModeOf(mode));
  }

  // `width` cells of the row from the field's origin.
  std::string Cells(const Screen& screen, int width) const {
    return screen.RowText(kOriginY).substr(kOriginX - 1, width);
  }
  // The frame shown while the ending key was awaited.
  const Screen& LastFrame() const { return term.Frames().back(); }
};

struct Case {
  const char* name;
  std::string text;
  int width;
  char fill;
  char mode;
  std::vector<ScriptStep> script;
  std::string result;      // the caller's text afterwards
  char exit_code;
  std::string display;     // the field's cells after the return
  // Counted from 1, so 11 means just after the ten characters of "John Smith"; the test turns it
  // into the column kOriginX + cursor - 1, here 20.
  int cursor;              // the cursor's position in the text when the ending key came
  int shape = 0;           // and the cursor's shape then
};

// In "proper after a blank in the middle", entry turns ab cd into Ab Cd, Home and three Rights
// reach position 4, and x follows a blank, so X goes in and the cursor moves to 5. In "mask with
// insert and delete", x and y make xyab of abc, the c falling off at width 4; Del then removes the
// a under the cursor and leaves xyb, shown as three stars.
const Case kCases[] = {
    {"proper text on entry", "johN smith", 35, ' ', 'P', {kEnter}, "John Smith", 'E',
     "John Smith" + std::string(25, ' '), 11},
    {"one blank starts empty", " ", 10, ' ', ' ', {kEnter}, "", 'E', std::string(10, ' '), 1},
    {"numeric cut to width", "123456", 5, ' ', '#', {kDown}, "12345", 'D', "12345", 6},
    {"numeric on entry", "1a2 -3.x", 10, ' ', '#', {kUp}, "12-3.", 'U', "12-3.     ", 6},
    {"numeric typing", "", 8, ' ', '#', {"a 1-.z9", kEnter}, "1-.9", 'E', "1-.9    ", 5},
    {"proper typing", "", 20, ' ', 'P', {"jo d", kEnter}, "Jo D", 'E', "Jo D" + std::string(16, ' '),
     5},
    {"proper never lowers", "", 20, ' ', 'p', {"joX", kEnter}, "JoX", 'E',
     "JoX" + std::string(17, ' '), 4},
    {"proper after a blank in the middle", "ab cd", 10, ' ', 'P',
     {kHome, kRight, kRight, kRight, "x", kEnter}, "Ab XCd", 'E', "Ab XCd    ", 5},
    {"upper", "abc", 5, ' ', 'u', {"a", kEnter}, "ABCA", 'E', "ABCA ", 5},
    {"lower", "ABC", 5, ' ', 'L', {"A", kEnter}, "abca", 'E', "abca ", 5},
    {"as typed", "MiXed", 8, ' ', 'x', {"Q", kEnter}, "MiXedQ", 'E', "MiXedQ  ", 7},
    {"insert in a full field drops the last", "abcde", 5, ' ', ' ', {kHome, kRight, "x", kEnter},
     "axbcd", 'E', "axbcd", 3},
    {"overwrite", "abcde", 5, ' ', ' ', {kHome, kRight, kIns, "x", kEnter}, "axcde", 'E', "axcde",
     3, 2},
    {"overwrite to the end then appends", "ab", 5, ' ', ' ', {kHome, kIns, "wxyz", kEnter}, "wxyz",
     'E', "wxyz ", 5, 2},
    {"full field ignores typing at its end", "abcde", 5, ' ', ' ', {"z", kIns, "z", kEnter},
     "abcde", 'E', "abcde", 6, 2},
    {"right at the end does nothing", "abcde", 5, ' ', ' ', {kRight, kBackspace, kEnter}, "abcd",
     'E', "abcd ", 5},
    {"backspace at the start does nothing", "abc", 5, ' ', ' ', {kHome, kBackspace, kEnter}, "abc",
     'E', "abc  ", 1},
    {"backspace in the middle", "abc", 5, ' ', ' ', {kLeft, kBackspace, kEnter}, "ac", 'E',
     "ac   ", 2},
    {"del at the end does nothing", "abc", 5, ' ', ' ', {kDel, kEnter}, "abc", 'E', "abc  ", 4},
    {"del keeps the position", "abcde", 5, ' ', ' ', {kHome, kDel, kDel, "x", kEnter}, "xcde", 'E',
     "xcde ", 2},
    {"left at the origin does nothing", "abc", 5, ' ', ' ', {kHome, kLeft, "x", kEnter}, "xabc",
     'E', "xabc ", 2},
    {"end after home", "abc", 5, ' ', ' ', {kHome, kEnd, "d", kEnter}, "abcd", 'E', "abcd ", 5},
    {"ins twice is insert again", "abc", 5, ' ', ' ', {kHome, kIns, kIns, "x", kEnter}, "xabc",
     'E', "xabc ", 2, 0},
    {"esc and unnamed keys do nothing", "abc", 5, ' ', ' ', {kEsc, kF1, kPgUp, kF11, kEnter},
     "abc", 'E', "abc  ", 4},
    {"F10 keeps the edit", "abc", 5, ' ', ' ', {"d", kF10}, "abcd", 'F', "abcd ", 5},
    {"mask", "abc", 6, '*', ' ', {"de", kEnter}, "abcde", 'E', "***** ", 6},
    {"mask with insert and delete", "abc", 4, '*', ' ', {kHome, "xy", kDel, kEnter}, "xyb", 'E',
     "*** ", 3},
    {"mask in overwrite", "abc", 4, '#', ' ', {kHome, kIns, "Z", kEnter}, "Zbc", 'E', "### ", 2, 2},
    {"a control character is text", "", 5, ' ', ' ', {"a\tb", kEnter}, "a\tb", 'E', "a\tb  ", 4},
    {"bell and line feed are drawn, not obeyed", "", 5, ' ', ' ', {"\a\n", kEnter}, "\a\n", 'E',
     "\a\n   ", 3},
    {"width one", "xyz", 1, ' ', 'U', {kBackspace, "q", "r", kEnter}, "Q", 'E', "Q", 2},
};

// GoogleTest finds this by argument type and prints the name on a failure, in place of the raw
// bytes of the struct. It has to stay in the namespace of Case for that.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EditFieldCases : public ::testing::TestWithParam<Case> {};

TEST_P(EditFieldCases, KeysGiveTextExitCodeAndDisplay) {
  const Case& c = GetParam();
  Field f;
  std::string text = c.text;
  EXPECT_EQ(static_cast<char>(f.Edit(c.script, text, c.width, c.fill, c.mode)), c.exit_code);
  EXPECT_EQ(text, c.result);
  // Keys left over would mean that an earlier key had ended the edit.
  EXPECT_EQ(f.term.KeysLeft(), 0u);
  EXPECT_EQ(f.term.Bells(), 0);
  const Screen& end = f.con.screen();
  EXPECT_EQ(f.Cells(end, c.width), c.display);
  // Past the field nothing is touched.
  EXPECT_EQ(end.At(kOriginX + c.width, kOriginY).bg, f.con.scheme.bgBlue);
  // Afterwards: the normal cursor just after the text.
  EXPECT_EQ(end.CursorShape(), 0);
  // The cursor goes to the end of the text wherever it stood while editing: in "insert in a full
  // field drops the last" it was at column 12 and ends at 15.
  EXPECT_EQ(end.CursorX(), kOriginX + static_cast<int>(c.result.size()));
  EXPECT_EQ(end.CursorY(), kOriginY);
  // While the ending key was awaited.
  EXPECT_EQ(f.LastFrame().CursorX(), kOriginX + c.cursor - 1);
  EXPECT_EQ(f.LastFrame().CursorY(), kOriginY);
  EXPECT_EQ(f.LastFrame().CursorShape(), c.shape);
}

INSTANTIATE_TEST_SUITE_P(Table, EditFieldCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           // Generated test names may hold only letters, digits and underscores
                           // and must be unique, so two case names have to differ in more than
                           // their punctuation.
                           std::string name;
                           for (char ch : std::string(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

TEST(EditFieldTest, PaintsInFieldColoursAndLeavesLightGrayOnBgNormal) {
  Field f;
  // 3 is neither the blue of the screen nor the gray of the field, so finding it afterwards proves
  // that the final repaint took bgNormal.
  f.con.bgNormal = 3;
  std::string text = "ab";
  f.Edit({"c", kEnter}, text, 6);
  const Screen& editing = f.LastFrame();
  for (int x = kOriginX; x < kOriginX + 6; ++x) {
    EXPECT_EQ(editing.At(x, kOriginY).fg, 0) << x;
    EXPECT_EQ(editing.At(x, kOriginY).bg, 7) << x;
  }
  const Screen& end = f.con.screen();
  for (int x = kOriginX; x < kOriginX + 6; ++x) {
    EXPECT_EQ(end.At(x, kOriginY).fg, 7) << x;
    EXPECT_EQ(end.At(x, kOriginY).bg, 3) << x;
  }
  EXPECT_EQ(end.Foreground(), 7);
  EXPECT_EQ(end.Background(), 3);
  EXPECT_EQ(f.term.Bells(), 0);
}

TEST(EditFieldTest, FieldShowsMaskFromTheStartAndAfterEachKey) {
  Field f;
  std::string text = "abc";
  f.Edit({"d", kBackspace, kBackspace, kEnter}, text, 8, '*');
  // A frame is taken before a key is read, so four keys give four frames: the first shows the text
  // on entry, the last the effect of the key before Enter.
  ASSERT_EQ(f.term.Frames().size(), 4u);
  EXPECT_EQ(f.Cells(f.term.Frames()[0], 8), "***     ");
  EXPECT_EQ(f.Cells(f.term.Frames()[1], 8), "****    ");
  EXPECT_EQ(f.Cells(f.term.Frames()[2], 8), "***     ");
  EXPECT_EQ(f.Cells(f.term.Frames()[3], 8), "**      ");
  EXPECT_EQ(text, "ab");
}

TEST(EditFieldTest, OriginIsWindowRelative) {
  Field f;
  f.con.SetWindow(5, 3, 70, 20);
  // Window cell (10, 2) is screen cell (5 + 10 - 1, 3 + 2 - 1) = (14, 4). After the edit the
  // window column is 10 plus the three letters, 13.
  f.con.MoveCursor(10, 2);
  std::string text = "abc";
  f.term.Type({kHome, kEnter});
  EditField(f.con, text, 0, 7, 5, ' ', FieldMode::kAsTyped);
  const Screen& home = f.LastFrame();
  EXPECT_EQ(home.CursorX(), 14);
  EXPECT_EQ(home.CursorY(), 4);
  EXPECT_EQ(home.RowText(4).substr(13, 5), "abc  ");
  EXPECT_EQ(f.con.CursorColumn(), 13);
  EXPECT_EQ(f.con.CursorRow(), 2);
}

TEST(EditFieldTest, RunningOutOfKeysThrows) {
  Field f;
  std::string text;
  // The typed letters are in the caller's string although no ending key came, so the exception
  // leaves a half finished edit behind, not the old text.
  EXPECT_THROW(f.Edit({"ab"}, text, 5), ScriptExhausted);
  EXPECT_EQ(text, "ab");
}

}  // namespace
}  // namespace console
