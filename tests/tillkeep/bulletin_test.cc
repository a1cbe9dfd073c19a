// "tillkeep --bulletin": the built program on a small board. The .ANS is
// shown on a real terminal (tmux, 80 columns) and must read as the .ASC in
// the colours the bulletin names; its SAUCE record is read back; a stored
// name cannot act as a control; the ranking, --top, --exclude and the ties;
// and that it only reads the door's files and replaces each bulletin whole.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "door/writer_lock.h"
#include "support/accounts_support.h"
#include "support/config_support.h"
#include "support/test_support.h"
#include "support/tmux_session.h"
#include "tillkeep/bulletin.h"

namespace tillkeep {
namespace {

namespace fs = std::filesystem;
using accounts_testing::DoorAccount;
using testing_support::ReadFileBytes;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;

const std::string kToday = "TILLKEEP_TODAY=1994-03-05";
// Every byte that could end a line, clear the screen, start a sequence or end
// the file early.
using namespace std::string_literals;
const std::string kControlName = "Eve\x1b[2J\x1b[31m\rX\x1aY\n\x07\x7f\x00Z"s;
const std::string kControlNameShown = "Eve?[2J?[31m?X?Y????Z";

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
  return lines;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The bulletin's data as the board sends it, as a UTF-8 terminal shows it:
// bytes from 128 up as their code page 437 glyphs.
std::string ForTerminal(const std::string& cp437) {
  std::string out;
  for (char c : cp437) {
    if (static_cast<unsigned char>(c) < 0x80) out += c;
    else out += common::Cp437Glyph(static_cast<unsigned char>(c));
  }
  return out;
}

// The ranked names of a .ASC, in order, as stored (code page 437).
std::vector<std::string> RankedNames(const std::string& ascii) {
  std::vector<std::string> names;
  for (const std::string& line : CrLfLines(ascii)) {
    // "   ║ rank │ name │ ..." : the rank cell is a number on ranked rows only.
    if (line.size() < 48 || line[3] != '\xBA' || line[10] != '\xB3') continue;
    const std::string rank = line.substr(4, 6);
    if (rank.find_first_of("0123456789") == std::string::npos) continue;
    names.push_back(TrimRight(line.substr(12, 35)));
  }
  return names;
}

SauceRecord SauceOf(const std::string& ansi) {
  SauceRecord sauce;
  EXPECT_GE(ansi.size(), sizeof sauce);
  std::memcpy(&sauce, ansi.data() + ansi.size() - sizeof sauce, sizeof sauce);
  return sauce;
}

template <std::size_t N>
std::string Text(const std::array<char, N>& field) {
  return std::string(field.data(), N);
}

int Word(const std::uint8_t (&field)[2]) { return field[0] | field[1] << 8; }

class BulletinTest : public ::testing::Test {
 protected:
  BulletinTest() {
    door::ConfigRecord config = config_testing::SampleConfig();
    config.SysOpName.Set("Wyn Marrable");
    config.BbsName.Set("The Lamplight BBS");
    config_testing::WriteConfigFile(config);
    board_ = {
        DoorAccount("John Smith", 120, 5000, 1),  DoorAccount("Mary Smithers", 300, 10, 2),
        DoorAccount("Sysop", -5, 99999, 3),       DoorAccount(kControlName, 120, 7, 4),
        DoorAccount("Jos\x82 Lopez", 120, 0, 5),  DoorAccount("Nobody", 0, 0, 6),
        DoorAccount("Test Account", 90, 40, 7),
    };
    accounts_testing::WriteAccounts(board_);
  }

  RunResult Bulletin(std::vector<std::string> args, std::vector<std::string> env = {}) {
    env.push_back(kToday);
    return RunProgram(TILLKEEP_PATH, args, env);
  }

  ScratchDir dir_;
  std::vector<door::AccountRecord> board_;
};

// Both files keep the rules a board's display puts on them, whatever the names.
void ExpectCleanBulletins(const std::string& ascii, const std::string& ansi) {
  for (const std::string& line : CrLfLines(ascii)) {
    EXPECT_LE(line.size(), 79u) << line;
    for (char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << line;
  }
  // The .ANS: lines, ESC[0m, one Ctrl-Z, and the SAUCE record.
  ASSERT_GT(ansi.size(), 129u);
  EXPECT_EQ(ansi.find('\x1a'), ansi.size() - 129);
  const std::string data = ansi.substr(0, ansi.size() - 129);
  ASSERT_TRUE(data.ends_with("\r\n\x1b[0m"));
  for (const std::string& line : CrLfLines(data.substr(0, data.size() - 4))) {
    std::string visible;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      if (c == 0x1b) {
        // Only colour: ESC [ digits and ";" m.
        std::size_t end = line.find_first_not_of("0123456789;", i + 2);
        ASSERT_TRUE(line.compare(i, 2, "\x1b[") == 0 && end != std::string::npos && line[end] == 'm') << line;
        i = end;
        continue;
      }
      EXPECT_FALSE(c < 0x20 || c == 0x7f) << line;
      visible += line[i];
    }
    EXPECT_LE(visible.size(), 79u);
  }
}

TEST_F(BulletinTest, TheAnsiBulletinShowsTheAsciiOneInTheColoursItNames) {
  if (!testing_support::TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  RunResult run = Bulletin({"--bulletin=TOP"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  const std::string ascii = ReadFileBytes("TOP.ASC"), ansi = ReadFileBytes("TOP.ANS");
  ExpectCleanBulletins(ascii, ansi);
  const std::vector<std::string> lines = CrLfLines(ascii);

  // As a board shows it: the data up to Ctrl-Z.
  WriteFileBytes("shown", ForTerminal(ansi.substr(0, ansi.find('\x1a'))));
  testing_support::TmuxOptions options;
  options.height = static_cast<int>(lines.size()) + 5;
  testing_support::TmuxSession t({"cat", "shown"}, options);
  ASSERT_EQ(t.WaitForExit(), 0);
  std::vector<std::string> rows = t.Rows();
  ASSERT_GE(rows.size(), lines.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_EQ(TrimRight(rows[i]), i < lines.size() ? common::Cp437ToUtf8(lines[i]) : "");
  }

  // Each part in its colour, on black: a bright colour is bold.
  auto expect_color = [&](std::size_t row, std::string_view text, int dos) {
    const std::size_t at = lines[row].find(text);
    ASSERT_NE(at, std::string::npos) << text;
    SCOPED_TRACE(std::string(text));
    EXPECT_EQ(t.ColorsAt(static_cast<int>(at) + 1, static_cast<int>(row) + 1),
              (testing_support::CellColors{dos & 7, 0, dos >= 8}));
  };
  ASSERT_EQ(RankedNames(ascii),
            (std::vector<std::string>{"Mary Smithers", "John Smith", kControlNameShown, "Jos\x82 Lopez",
                                      "Test Account"}));
  expect_color(0, "\xC9", kBulletinFrameColor);
  expect_color(1, "Top Savers of The Lamplight BBS", kBulletinTitleColor);
  expect_color(3, "Minutes", kBulletinHeadingColor);
  expect_color(3, "\xB3", kBulletinFrameColor);
  expect_color(5, "1 ", kBulletinRankColor);
  expect_color(5, "Mary", kBulletinNameColor);
  expect_color(5, "300", kBulletinRankedColor);
  expect_color(5, "10 \xBA", kBulletinOtherColor);
  expect_color(7, "Eve", kBulletinNameColor);
  expect_color(lines.size() - 2, "Ranked by minutes saved on 03-05-94", kBulletinFooterColor);
  expect_color(lines.size() - 1, "\xBC", kBulletinFrameColor);
}

TEST_F(BulletinTest, TheSauceRecordReadsBack) {
  ASSERT_EQ(Bulletin({"--bulletin=TOP", "--title=Richest \xe2\x98\xba callers"}).exit_code, 0);
  const std::string ansi = ReadFileBytes("TOP.ANS");
  const SauceRecord sauce = SauceOf(ansi);
  EXPECT_EQ(Text(sauce.id), "SAUCE");
  EXPECT_EQ(Text(sauce.version), "00");
  // The title as the bulletin shows it: the smiley is code page 437's
  // byte 1, a control, so it stands as "?".
  EXPECT_EQ(Text(sauce.title), "Richest ? callers" + std::string(18, ' '));
  EXPECT_EQ(Text(sauce.author), "Wyn Marrable" + std::string(8, ' '));
  EXPECT_EQ(Text(sauce.group), "The Lamplight BBS   ");
  EXPECT_EQ(Text(sauce.date), "19940305");
  EXPECT_EQ(sauce.file_size.Get(), static_cast<std::int32_t>(ansi.find('\x1a')));
  EXPECT_EQ(sauce.data_type, 1);
  EXPECT_EQ(sauce.file_type, 1);
  EXPECT_EQ(Word(sauce.t_info1), 80);
  EXPECT_EQ(static_cast<std::size_t>(Word(sauce.t_info2)), CrLfLines(ReadFileBytes("TOP.ASC")).size());
  EXPECT_EQ(Word(sauce.t_info3), 0);
  EXPECT_EQ(Word(sauce.t_info4), 0);
  EXPECT_EQ(sauce.comments, 0);
  EXPECT_EQ(sauce.t_flags, 0);
  EXPECT_EQ(ansi.find("COMNT"), std::string::npos);
  EXPECT_NE(ReadFileBytes("TOP.ASC").find("Richest ? callers"), std::string::npos);
}

TEST_F(BulletinTest, LongNamesAndTitlesStayWithinTheColumns) {
  // A damaged length byte reads as 35; names of every byte from 128 up.
  door::AccountRecord damaged = DoorAccount(std::string(35, '\xDB'), 2147483647, -2147483647 - 1);
  damaged.Name.length = 200;
  accounts_testing::WriteAccounts({damaged, DoorAccount(std::string(35, '\xFF'), 1, 1)});
  ASSERT_EQ(Bulletin({"--bulletin=TOP", "--title=" + std::string(200, 'T')}).exit_code, 0);
  const std::string ascii = ReadFileBytes("TOP.ASC");
  ExpectCleanBulletins(ascii, ReadFileBytes("TOP.ANS"));
  EXPECT_EQ(RankedNames(ascii), (std::vector<std::string>{std::string(35, '\xDB'), std::string(35, '\xFF')}));
  EXPECT_NE(ascii.find("2147483647"), std::string::npos);
  EXPECT_NE(ascii.find("-2147483648"), std::string::npos);
}

TEST_F(BulletinTest, RankingTopExcludeAndTies) {
  WriteFileBytes("exclude.txt", "  test account \r\nSYSOP\n\nnobody at all\r\n");
  // A UTF-8 list names the code page 437 name; a line that is not UTF-8 is
  // taken as code page 437 already.
  WriteFileBytes("utf8.txt", "\xEF\xBB\xBFjos\xC3\xA9 lopez\n");
  WriteFileBytes("cp437.txt", "JOS\x82 LOPEZ\r\nmary smithers\x1a" "John Smith\n");
  fs::create_directories("boards/txt");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> names;
    std::vector<std::string> env = {};
    std::string path = "TOP";
  } cases[] = {
      // Ties keep the order of the file; no saver holds 0 or owes.
      {{"--bulletin=TOP"}, {"Mary Smithers", "John Smith", kControlNameShown, "Jos\x82 Lopez", "Test Account"}},
      {{"--bulletin", "TOP", "--top=2"}, {"Mary Smithers", "John Smith"}},
      // The heap keeps the earliest of equals when it must choose.
      {{"--bulletin=TOP", "--top", "3"}, {"Mary Smithers", "John Smith", kControlNameShown}},
      {{"--bulletin=TOP", "--sort=kbytes"},
       {"Sysop", "John Smith", "Test Account", "Mary Smithers", kControlNameShown}},
      {{"--bulletin=TOP", "--sort", "time", "--top=1"}, {"Mary Smithers"}},
      {{"--bulletin=TOP", "--exclude=exclude.txt", "--sort=kbytes"},
       {"John Smith", "Mary Smithers", kControlNameShown}},
      {{"--bulletin=TOP", "--exclude", "utf8.txt"},
       {"Mary Smithers", "John Smith", kControlNameShown, "Test Account"}},
      // Ctrl-Z ends the list, as it ends every text file of the door.
      {{"--bulletin=TOP", "--exclude=cp437.txt"}, {"John Smith", kControlNameShown, "Test Account"}},
      // A DOS path, its drive mapped and its directories found without regard to case.
      {{"--bulletin=C:\\BOARDS\\TXT\\TOP", "--top=1"}, {"Mary Smithers"},
       {"TILLKEEP_DRIVE_C=" + dir_.path().string()}, "boards/txt/TOP"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "«" + a + "» ";
    SCOPED_TRACE(shown);
    RunResult run = Bulletin(c.args, c.env);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string ascii = ReadFileBytes(c.path + ".ASC");
    EXPECT_EQ(RankedNames(ascii), c.names);
    // The .ANS holds the same table.
    const std::string ansi = ReadFileBytes(c.path + ".ANS");
    EXPECT_EQ(Word(SauceOf(ansi).t_info2), static_cast<int>(CrLfLines(ascii).size()));
  }
}

TEST_F(BulletinTest, AnEmptyBoardHasABulletinToo) {
  accounts_testing::WriteAccounts({DoorAccount("Nobody", 0, 5)});
  ASSERT_EQ(Bulletin({"--bulletin=TOP"}).exit_code, 0);
  const std::string ascii = ReadFileBytes("TOP.ASC");
  EXPECT_EQ(RankedNames(ascii), std::vector<std::string>{});
  EXPECT_NE(ascii.find("No savers yet."), std::string::npos);
  ExpectCleanBulletins(ascii, ReadFileBytes("TOP.ANS"));
}

// Nothing of the door's is written or locked, and each bulletin is renamed
// into place: a caller who has the old one open reads it whole.
TEST_F(BulletinTest, OnlyReadsTheDoorsFilesAndReplacesEachBulletinWhole) {
  ASSERT_EQ(Bulletin({"--bulletin=TOP"}).exit_code, 0);
  struct stat before_asc, before_ans;
  ASSERT_EQ(stat("TOP.ASC", &before_asc), 0);
  ASSERT_EQ(stat("TOP.ANS", &before_ans), 0);
  const std::string old_ascii = ReadFileBytes("TOP.ASC");
  FILE* reader = std::fopen("TOP.ASC", "rb");
  ASSERT_NE(reader, nullptr);

  accounts_testing::WriteAccounts({DoorAccount("Late Saver", 1000, 1)});
  fs::permissions("DEPOSIT.DAT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions("DEPOSIT.CFG", fs::perms::owner_read);
  std::map<std::string, std::string> door_files;
  for (const char* name : {"DEPOSIT.DAT", "DEPOSIT.CFG"}) door_files[name] = ReadFileBytes(name);
  door::WriterLock lock;
  RunResult run = Bulletin({"--bulletin=TOP", "--top=1"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");  // no word of waiting for the lock

  for (const auto& [name, bytes] : door_files) EXPECT_EQ(ReadFileBytes(name), bytes) << name;
  struct stat after_asc, after_ans;
  ASSERT_EQ(stat("TOP.ASC", &after_asc), 0);
  ASSERT_EQ(stat("TOP.ANS", &after_ans), 0);
  EXPECT_NE(after_asc.st_ino, before_asc.st_ino);
  EXPECT_NE(after_ans.st_ino, before_ans.st_ino);
  EXPECT_EQ(RankedNames(ReadFileBytes("TOP.ASC")), std::vector<std::string>{"Late Saver"});
  std::string held(old_ascii.size() + 1, '\0');
  held.resize(std::fread(held.data(), 1, held.size(), reader));
  std::fclose(reader);
  EXPECT_EQ(held, old_ascii);
  // No temporary file stays behind.
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(dir_.path())) entries.push_back(entry.path().filename().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"DEPOSIT.CFG", "DEPOSIT.DAT", door::kLockFileName, "TOP.ANS",
                                               "TOP.ASC"}));
}

// A bulletin that cannot be replaced (a FIFO planted under its name) stops
// the run before either is renamed: both stay as they were.
TEST_F(BulletinTest, ATargetThatCannotBeReplacedChangesNothing) {
  WriteFileBytes("TOP.ASC", "old bulletin\r\n");
  ASSERT_EQ(mkfifo("TOP.ANS", 0644), 0);
  RunResult run = Bulletin({"--bulletin=TOP"});
  EXPECT_EQ(run.exit_code, 5) << run.err;
  EXPECT_NE(run.err.find("Runtime error 5"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFileBytes("TOP.ASC"), "old bulletin\r\n");
  EXPECT_TRUE(fs::is_fifo("TOP.ANS"));
  EXPECT_FALSE(fs::exists("TOP.ASC.$$$"));
  EXPECT_FALSE(fs::exists("TOP.ANS.$$$"));
}

TEST_F(BulletinTest, MissingFilesAndWrongCommandLinesWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
    const char* missing = nullptr;
  } cases[] = {
      {{"--bulletin=TOP", "--sort=name"}, 2, "'--sort' of '--bulletin' takes time or kbytes"},
      {{"--bulletin=TOP", "--sort=size"}, 2, "'--sort' takes"},
      {{"--bulletin=TOP", "--top=0"}, 2, "at least 1"},
      {{"--bulletin=TOP", "--top=-3"}, 2, "at least 1"},
      {{"--bulletin=TOP", "--top=ten"}, 2, "at least 1"},
      {{"--bulletin=TOP", "--top=1000"}, 2, "at most 999"},
      {{"--bulletin"}, 2, "'--bulletin' takes PATH"},
      {{"--bulletin=C:\\TXT\\"}, 2, "'--bulletin' takes PATH"},
      {{"--bulletin=TOP", "--exclude=nolist.txt"}, 2, "Runtime error 2"},
      {{"--bulletin=TOP"}, 14, "tillkeep: DEPOSIT.DAT not found in the current directory", "DEPOSIT.DAT"},
      {{"--bulletin=TOP"}, 10, "tillkeep: DEPOSIT.CFG not found in the current directory", "DEPOSIT.CFG"},
  };
  const std::string accounts = ReadFileBytes("DEPOSIT.DAT"), config = ReadFileBytes("DEPOSIT.CFG");
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "«" + a + "» ";
    SCOPED_TRACE(shown);
    WriteFileBytes("DEPOSIT.DAT", accounts);
    WriteFileBytes("DEPOSIT.CFG", config);
    if (c.missing) fs::remove(c.missing);
    RunResult run = Bulletin(c.args);
    EXPECT_EQ(run.exit_code, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists("TOP.ASC"));
    EXPECT_FALSE(fs::exists("TOP.ANS"));
  }
}

}  // namespace
}  // namespace tillkeep
