#include "tillkeep/bulletin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "batch/user_list.h"
#include "common/cp437.h"
#include "common/date.h"
#include "common/dos_path.h"
#include "common/record_file.h"
#include "common/replacement_file.h"
#include "common/text.h"
#include "common/text_file.h"
#include "door/config_file.h"
#include "door/name_key_table.h"

namespace tillkeep {

namespace {

// Code page 437 box drawing.
constexpr char kDoubleDownRight = '\xC9', kDoubleDownLeft = '\xBB', kDoubleUpRight = '\xC8',
               kDoubleUpLeft = '\xBC', kDoubleHorizontal = '\xCD', kDoubleVertical = '\xBA',
               kDoubleVerticalRight = '\xCC', kDoubleVerticalLeft = '\xB9',
               kDoubleDownSingle = '\xD1', kDoubleUpSingle = '\xCF', kSingleVertical = '\xB3',
               kSingleHorizontal = '\xC4', kSingleCross = '\xC5', kSingleUp = '\xC1',
               kDoubleVerticalSingleRight = '\xC7', kDoubleVerticalSingleLeft = '\xB6';

// The table is centred on an 80-column screen: three blanks, then 74 columns
// of frame and four cells.
constexpr std::size_t kMargin = 3;
constexpr std::size_t kRankWidth = 6;
constexpr std::size_t kNameWidth = 37;  // a blank each side of 35
constexpr std::size_t kBalanceWidth = 13;  // a blank each side of 11: "-2147483648"
constexpr std::size_t kCellWidths[] = {kRankWidth, kNameWidth, kBalanceWidth, kBalanceWidth};
constexpr std::size_t kInnerWidth = kRankWidth + 1 + kNameWidth + 1 + kBalanceWidth + 1 + kBalanceWidth;
static_assert(kMargin + 1 + kInnerWidth + 1 <= 79, "a bulletin line fits 79 columns");

constexpr char kCtrlZ = '\x1A';
constexpr char kEsc = '\x1B';
// DEPOSIT.DAT is read this many records at a time.
constexpr std::size_t kReadRun = 256;

class LineMaker {
 public:
  LineMaker() { Put(std::string(kMargin, ' '), kBulletinFrameColor); }
  LineMaker& Put(std::string_view bytes, int color) {
    for (char c : bytes) line_.push_back({c, color});
    return *this;
  }
  LineMaker& Put(char byte, int color) { return Put(std::string_view(&byte, 1), color); }
  LineMaker& Frame(char byte) { return Put(byte, kBulletinFrameColor); }
  BulletinLine Take() { return std::move(line_); }

 private:
  BulletinLine line_;
};

// A rule across the table: `left`, then each cell of `fill` joined by `join`.
BulletinLine Rule(char left, char fill, char join, char right) {
  LineMaker line;
  line.Frame(left);
  for (std::size_t i = 0; i < std::size(kCellWidths); ++i) {
    if (i > 0) line.Frame(join);
    line.Put(std::string(kCellWidths[i], fill), kBulletinFrameColor);
  }
  return line.Frame(right).Take();
}

// A text across the whole width, centred, with a blank at least each side.
BulletinLine Banner(std::string_view text, int color) {
  text = text.substr(0, kInnerWidth - 2);
  const std::size_t left = (kInnerWidth - text.size()) / 2;
  LineMaker line;
  line.Frame(kDoubleVertical);
  line.Put(std::string(left, ' '), color).Put(text, color);
  line.Put(std::string(kInnerWidth - left - text.size(), ' '), color);
  return line.Frame(kDoubleVertical).Take();
}

std::string LeftIn(std::string_view text, std::size_t width) {
  std::string cell = " " + std::string(text);
  cell.resize(width, ' ');
  return cell;
}

std::string RightIn(std::string_view text, std::size_t width) {
  return std::string(width - 1 - text.size(), ' ') + std::string(text) + " ";
}

// The four cells of a row, in their colours, between the frame.
BulletinLine Row(const std::string (&cells)[4], const int (&colors)[4]) {
  LineMaker line;
  line.Frame(kDoubleVertical);
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) line.Frame(kSingleVertical);
    line.Put(cells[i], colors[i]);
  }
  return line.Frame(kDoubleVertical).Take();
}

template <std::size_t N>
void PutText(std::array<char, N>& field, std::string_view text) {
  field.fill(' ');
  text = text.substr(0, N);
  std::copy(text.begin(), text.end(), field.begin());
}

void PutWord(std::uint8_t (&field)[2], std::size_t value) {
  const auto word = static_cast<std::uint16_t>(std::min<std::size_t>(value, 0xFFFF));
  field[0] = static_cast<std::uint8_t>(word & 0xFF);
  field[1] = static_cast<std::uint8_t>(word >> 8);
}

// The SGR of a DOS colour on black, complete in itself: a board's own
// prompts ("More?") between lines may have changed the colour. A bright
// colour is bold, as ANSI.SYS and every BBS terminal take it.
std::string ColorSequence(int color) {
  static constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return std::string(1, kEsc) + "[0;" + (color >= 8 ? "1;" : "") + std::to_string(30 + kAnsiOfDos[color & 7]) +
         ";40m";
}

// The names of the list by the user-file rule of the nightly run: trimmed,
// then compared as ProperText (the key table's own comparison).
door::NameKeyTable ExcludedNames(const std::string& list_name) {
  door::NameKeyTable names;
  auto list = common::TextReader::Open(list_name);
  std::string line;
  for (bool first = true; list.ReadLine(line); first = false) {
    std::string_view text = line;
    // An editor's UTF-8 mark heads the first line.
    if (first && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // A name that code page 437 cannot hold is no stored name: it excludes nothing.
    const batch::ListedName listed = batch::NameOfListLine(text);
    if (listed.lacking != 0) continue;
    std::string_view key = common::TrimmedView(listed.name);
    // A longer name is no account's.
    if (!key.empty() && key.size() <= door::kAccountNameLength) names.Insert(key);
  }
  list.Close();
  return names;
}

// The entry name of a DOS or host path: what follows its last separator.
std::string_view LastComponent(std::string_view path) {
  const std::size_t cut = path.find_last_of("/\\:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

void WriteBulletin(common::ReplacementFile<std::uint8_t>& file, const std::string& bytes) {
  file.WriteRun(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

bool TopSavers::RanksAhead(const Saver& a, const Saver& b) const {
  const std::int32_t x = Balance(a), y = Balance(b);
  return x > y || (x == y && a.record < b.record);
}

void TopSavers::Offer(const door::AccountRecord& account, std::int32_t record) {
  if (top_ == 0) return;
  Saver saver{record, account.Name, account.TimeBalance.Get(), account.KByteBalance.Get()};
  if (Balance(saver) <= 0) return;
  auto ahead = [this](const Saver& a, const Saver& b) { return RanksAhead(a, b); };
  if (heap_.size() < top_) {
    heap_.push_back(saver);
    std::push_heap(heap_.begin(), heap_.end(), ahead);
  } else if (RanksAhead(saver, heap_.front())) {
    std::pop_heap(heap_.begin(), heap_.end(), ahead);
    heap_.back() = saver;
    std::push_heap(heap_.begin(), heap_.end(), ahead);
  }
}

std::vector<Saver> TopSavers::Take() {
  std::sort_heap(heap_.begin(), heap_.end(), [this](const Saver& a, const Saver& b) { return RanksAhead(a, b); });
  return std::move(heap_);
}

std::string ShownText(std::string_view cp437) {
  std::string shown(cp437);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = kControlStandIn;
  }
  return shown;
}

std::vector<BulletinLine> LayOutBulletin(const std::vector<Saver>& savers, BulletinOrder order,
                                         const BulletinText& text) {
  const bool by_time = order == BulletinOrder::kTime;
  std::vector<BulletinLine> lines;
  lines.push_back(Rule(kDoubleDownRight, kDoubleHorizontal, kDoubleHorizontal, kDoubleDownLeft));
  lines.push_back(Banner(ShownText(text.title), kBulletinTitleColor));
  lines.push_back(Rule(kDoubleVerticalRight, kDoubleHorizontal, kDoubleDownSingle, kDoubleVerticalLeft));
  constexpr int kHeading = kBulletinHeadingColor;
  lines.push_back(Row({LeftIn("Rank", kRankWidth), LeftIn("Name", kNameWidth), RightIn("Minutes", kBalanceWidth),
                       RightIn("KBytes", kBalanceWidth)},
                      {kHeading, kHeading, kHeading, kHeading}));
  const char join = savers.empty() ? kSingleUp : kSingleCross;
  lines.push_back(Rule(kDoubleVerticalSingleRight, kSingleHorizontal, join, kDoubleVerticalSingleLeft));
  if (savers.empty()) {
    lines.push_back(Banner("No savers yet.", kBulletinRankColor));
  } else {
    const int time_color = by_time ? kBulletinRankedColor : kBulletinOtherColor;
    const int kbytes_color = by_time ? kBulletinOtherColor : kBulletinRankedColor;
    for (std::size_t i = 0; i < savers.size(); ++i) {
      const Saver& s = savers[i];
      lines.push_back(Row({RightIn(std::to_string(i + 1), kRankWidth),
                           LeftIn(ShownText(s.name.View()), kNameWidth),
                           RightIn(std::to_string(s.time), kBalanceWidth),
                           RightIn(std::to_string(s.kbytes), kBalanceWidth)},
                          {kBulletinRankColor, kBulletinNameColor, time_color, kbytes_color}));
    }
  }
  const char close = savers.empty() ? kSingleHorizontal : kSingleUp;
  lines.push_back(Rule(kDoubleVerticalSingleRight, kSingleHorizontal, close, kDoubleVerticalSingleLeft));
  lines.push_back(Banner(std::string("Ranked by ") + (by_time ? "minutes" : "KBytes") + " saved on " + text.date,
                         kBulletinFooterColor));
  lines.push_back(Rule(kDoubleUpRight, kDoubleHorizontal, kDoubleUpSingle, kDoubleUpLeft));
  // The bottom rule has no cells below it to join.
  for (BulletinCell& cell : lines.back())
    if (cell.byte == kDoubleUpSingle) cell.byte = kDoubleHorizontal;
  return lines;
}

std::string AsciiBulletin(const std::vector<BulletinLine>& lines) {
  std::string out;
  for (const BulletinLine& line : lines) {
    for (const BulletinCell& cell : line) out += cell.byte;
    out += "\r\n";
  }
  return out;
}

std::string AnsiBulletin(const std::vector<BulletinLine>& lines, const SauceText& sauce) {
  std::string out;
  for (const BulletinLine& line : lines) {
    int color = -1;  // each line sets its own
    for (const BulletinCell& cell : line) {
      // A blank shows only the background, black throughout.
      if (cell.color != color && cell.byte != ' ') {
        out += ColorSequence(cell.color);
        color = cell.color;
      }
      out += cell.byte;
    }
    out += "\r\n";
  }
  out += std::string(1, kEsc) + "[0m";
  SauceRecord record;
  std::memset(&record, 0, sizeof record);
  PutText(record.id, "SAUCE");
  PutText(record.version, "00");
  PutText(record.title, ShownText(sauce.title));
  PutText(record.author, ShownText(sauce.author));
  PutText(record.group, ShownText(sauce.group));
  PutText(record.date, sauce.date);
  record.file_size.Set(static_cast<std::int32_t>(out.size()));
  record.data_type = 1;
  record.file_type = 1;
  PutWord(record.t_info1, 80);
  PutWord(record.t_info2, lines.size());
  out += kCtrlZ;
  out.append(reinterpret_cast<const char*>(&record), sizeof record);
  return out;
}

BulletinEnd MakeBulletin(const BulletinRequest& request) {
  if (!common::FileExists(door::kAccountFileName)) return BulletinEnd::kNoAccountFile;
  if (!common::FileExists(door::kConfigFileName)) return BulletinEnd::kNoDoorConfig;
  door::ConfigRecord config;
  door::ReadConfig(config, common::Access::kReadOnly);
  const door::NameKeyTable excluded = request.exclude ? ExcludedNames(*request.exclude) : door::NameKeyTable();

  // Read-only and without the writer lock: a bulletin changes no account.
  auto accounts = common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName, common::Access::kReadOnly);
  TopSavers top(request.order, request.top);
  std::vector<door::AccountRecord> run(kReadRun);
  for (std::int32_t first = 0, count = accounts.Count(); first < count;) {
    const std::size_t size = std::min<std::size_t>(kReadRun, static_cast<std::size_t>(count - first));
    accounts.ReadRun(run.data(), size);
    for (std::size_t i = 0; i < size; ++i) {
      if (excluded.Size() > 0 && excluded.Find(common::TrimmedView(run[i].Name.View())) >= 0) continue;
      top.Offer(run[i], first + static_cast<std::int32_t>(i));
    }
    first += static_cast<std::int32_t>(size);
  }
  accounts.Close();

  const std::string board = common::TrimText(config.BbsName.Get());
  const std::string title = request.title ? common::Utf8ToCp437(*request.title)
                                          : board.empty() ? "Top Savers" : "Top Savers of " + board;
  const common::CalendarDate today = common::Today();
  char sauce_date[9];
  std::snprintf(sauce_date, sizeof sauce_date, "%04d%02d%02d", today.year, today.month, today.day);
  const std::vector<BulletinLine> lines =
      LayOutBulletin(top.Take(), request.order, {title, common::DateText(today)});
  const std::string ascii = AsciiBulletin(lines);
  const std::string ansi =
      AnsiBulletin(lines, {title, common::TrimText(config.SysOpName.Get()), board, sauce_date});

  // Both are made before either is renamed into place, so a target that
  // cannot be replaced (a planted FIFO, say) leaves both as they were.
  const std::string ascii_name = request.path + ".ASC", ansi_name = request.path + ".ANS";
  const std::string entry(LastComponent(request.path));
  auto ascii_file = common::ReplacementFile<std::uint8_t>::Create(entry + ".ASC.$$$", ascii_name);
  auto ansi_file = common::ReplacementFile<std::uint8_t>::Create(entry + ".ANS.$$$", ansi_name);
  WriteBulletin(ascii_file, ascii);
  WriteBulletin(ansi_file, ansi);
  ascii_file.Commit();
  ansi_file.Commit();
  return BulletinEnd::kMade;
}

}  // namespace tillkeep
