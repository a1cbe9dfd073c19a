#pragma once

// "tillkeep --bulletin=PATH": the "top savers" bulletin the board shows its
// callers, PATH.ASC for plain callers and PATH.ANS for ANSI callers. Both
// hold one table, cell for cell: the .ANS is the .ASC in colour, so a caller
// sees the same whichever the board sends.
//
// It only reads the door's files: DEPOSIT.DAT read-only and without the
// writer lock, streamed a run of records at a time with only the top N kept,
// and the first record of DEPOSIT.CFG for the board's and the sysop's
// names. Each bulletin is made beside its target and renamed over it, so a
// caller never sees half of one.
//
// A stored name is shown as stored but for the bytes a terminal would take
// as a control (0 to 31, among them ESC, CR and Ctrl-Z, and 127): each is
// shown as kControlStandIn. The title and the SAUCE texts are held to the
// same rule.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/account.h"

namespace tillkeep {

enum class BulletinOrder { kTime, kKBytes };

struct BulletinRequest {
  std::string path;  // DOS or host path, without .ASC and .ANS
  BulletinOrder order = BulletinOrder::kTime;
  std::int32_t top = 10;
  std::optional<std::string> title;    // as typed on the host (UTF-8)
  std::optional<std::string> exclude;  // DOS or host path of names to leave out
};

// The rank column holds three digits.
inline constexpr std::int32_t kMostBulletinRows = 999;
inline constexpr char kControlStandIn = '?';

// The colours of the table, DOS numbers, all on black.
inline constexpr int kBulletinFrameColor = 9;     // light blue
inline constexpr int kBulletinTitleColor = 14;    // yellow
inline constexpr int kBulletinHeadingColor = 15;  // white
inline constexpr int kBulletinRankColor = 7;      // light gray
inline constexpr int kBulletinNameColor = 10;     // light green
inline constexpr int kBulletinRankedColor = 14;   // the balance ranked by
inline constexpr int kBulletinOtherColor = 7;     // the other balance
inline constexpr int kBulletinFooterColor = 3;    // cyan

// One saver as the bulletin shows it.
struct Saver {
  std::int32_t record = 0;  // in DEPOSIT.DAT, for the ties
  common::CountedString<35> name;
  std::int32_t time = 0;
  std::int32_t kbytes = 0;
};

// The best N accounts of a stream by one balance, the earlier record first
// among equals; an account holding nothing of that balance, or owing it, is
// no saver. Memory is N savers, however long the stream.
class TopSavers {
 public:
  TopSavers(BulletinOrder order, std::int32_t top) : order_(order), top_(static_cast<std::size_t>(top)) {}
  void Offer(const door::AccountRecord& account, std::int32_t record);
  // Best first; the object is spent.
  std::vector<Saver> Take();

 private:
  std::int32_t Balance(const Saver& s) const { return order_ == BulletinOrder::kTime ? s.time : s.kbytes; }
  bool RanksAhead(const Saver& a, const Saver& b) const;
  BulletinOrder order_;
  std::size_t top_;
  std::vector<Saver> heap_;  // the worst kept at the front
};

// One cell of the table: a code page 437 byte and its DOS colour.
struct BulletinCell {
  char byte = ' ';
  int color = 7;
};
using BulletinLine = std::vector<BulletinCell>;

struct BulletinText {
  std::string title;  // code page 437, no control byte
  std::string date;   // "MM-DD-YY"
};

// The table's lines, none over 79 columns.
std::vector<BulletinLine> LayOutBulletin(const std::vector<Saver>& savers, BulletinOrder order,
                                         const BulletinText& text);

// The .ASC: each line's bytes, then CR LF.
std::string AsciiBulletin(const std::vector<BulletinLine>& lines);

// SAUCE00, the 128-byte record that ends an ANSI file after Ctrl-Z. Texts
// are code page 437 padded with blanks; numbers little-endian.
struct SauceRecord {
  std::array<char, 5> id;
  std::array<char, 2> version;
  std::array<char, 35> title;
  std::array<char, 20> author;
  std::array<char, 20> group;
  std::array<char, 8> date;  // CCYYMMDD
  common::Int32LE file_size;  // the bytes before Ctrl-Z
  std::uint8_t data_type;     // 1: character
  std::uint8_t file_type;     // 1: ANSi
  std::uint8_t t_info1[2];    // width
  std::uint8_t t_info2[2];    // lines
  std::uint8_t t_info3[2];
  std::uint8_t t_info4[2];
  std::uint8_t comments;  // no comment block
  std::uint8_t t_flags;
  std::array<char, 22> t_info_s;
};
static_assert(sizeof(SauceRecord) == 128);

struct SauceText {
  std::string title, author, group;  // code page 437
  std::string date;                  // CCYYMMDD
};

// The .ANS: each line with the colours of its cells, CR LF, then ESC[0m,
// Ctrl-Z and the SAUCE record.
std::string AnsiBulletin(const std::vector<BulletinLine>& lines, const SauceText& sauce);

// A text for the bulletin: each control byte as kControlStandIn.
std::string ShownText(std::string_view cp437);

enum class BulletinEnd { kMade, kNoAccountFile, kNoDoorConfig };

// Reads DEPOSIT.DAT and DEPOSIT.CFG of the current directory and writes both
// bulletins. Nothing is written when either file is missing.
BulletinEnd MakeBulletin(const BulletinRequest& request);

}  // namespace tillkeep
