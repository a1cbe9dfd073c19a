#include "door/account.h"

#include <algorithm>
#include <cstring>

#include "common/date.h"
#include "common/text.h"

namespace door {

AccountRecord InitNewAccount(std::string_view name) {
  AccountRecord record;
  std::memset(&record, 0, sizeof record);
  record.Name.Set(name);  // cut to the field's room
  record.LastTimeDeposit.Set(common::TodayText());
  record.LastTimeWithdraw.Set(common::TodayText());
  record.LastKByteDeposit.Set(common::TodayText());
  record.LastKByteWithdraw.Set(common::TodayText());
  record.AllowRob = 2;
  return record;
}

std::string SearchKey(std::string_view typed) { return common::TrimText(common::UpperText(typed)); }

namespace {

// UpperText of the stored name, made in `out`: the editor's searches test
// every record of a large file, so no text is allocated for one.
void UpperName(const AccountRecord& record, char (&out)[40]) {
  static_assert(sizeof record.Name.chars <= sizeof out);
  // The name field's characters as five words; what lies past the name's
  // length is raised too and never looked at.
  std::memcpy(out, record.Name.chars, sizeof record.Name.chars);
  std::memset(out + sizeof record.Name.chars, 0, sizeof out - sizeof record.Name.chars);
  for (std::size_t at = 0; at < sizeof out; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, out + at, 8);
    word = common::UpperBytes(word);
    std::memcpy(out + at, &word, 8);
  }
}

// Whether the bytes at `text`, upper-cased, begin with `key`, eight at a
// time; `text` may be read up to seven bytes past the key's length.
bool HoldsAt(const char* text, std::string_view key) {
  for (std::size_t at = 0; at < key.size(); at += 8) {
    std::uint64_t word, wanted = 0;
    std::memcpy(&word, text + at, 8);
    std::size_t n = std::min<std::size_t>(8, key.size() - at);
    std::memcpy(&wanted, key.data() + at, n);
    std::uint64_t mask = n == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
    if (((common::UpperBytes(word) ^ wanted) & mask) != 0) return false;
  }
  return true;
}

// Sixteen bytes at once (the compiler's vectors: SSE2 or NEON).
typedef unsigned char Bytes16 __attribute__((vector_size(16)));

// The sixteen bytes at `at`, raised by the one case fold.
Bytes16 LoadUpper16(const char* at) {
  std::uint64_t halves[2];
  std::memcpy(halves, at, sizeof halves);
  halves[0] = common::UpperBytes(halves[0]);
  halves[1] = common::UpperBytes(halves[1]);
  Bytes16 v;
  std::memcpy(&v, halves, sizeof v);
  return v;
}

bool NameHolds(const AccountRecord& record, std::string_view key) {
  const std::size_t length = record.Name.Length();
  if (key.size() > length) return false;
  // The places where the key could begin hold its first two characters
  // (upper-cased); they are found sixteen at a time, straight from the
  // record (the last loads reach past the name into the record's next
  // fields, where no place is taken), and only those places are compared
  // further.
  const auto* name = reinterpret_cast<const char*>(&record) + 1;
  const auto first = static_cast<unsigned char>(key[0]);
  const auto second = static_cast<unsigned char>(key.size() > 1 ? key[1] : 0);
  const auto places = static_cast<unsigned char>(length - key.size() + 1);  // 1 to the name's room
  const Bytes16 index = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  for (std::size_t base = 0; base < places; base += 16) {
    Bytes16 hits = LoadUpper16(name + base) == first;
    if (key.size() > 1) hits &= LoadUpper16(name + base + 1) == second;
    hits &= (index + static_cast<unsigned char>(base)) < places;
    std::uint64_t halves[2];
    std::memcpy(halves, &hits, sizeof halves);
    for (int half = 0; half < 2; ++half) {
      for (std::uint64_t found = halves[half]; found != 0;) {
        const int bit = __builtin_ctzll(found);  // a hit is a whole byte of ones
        if (HoldsAt(name + base + 8 * half + bit / 8, key)) return true;
        found &= ~(std::uint64_t{0xFF} << bit);
      }
    }
  }
  return false;
}

}  // namespace

bool MatchesSearchKey(const AccountRecord& record, std::string_view key) {
  return !key.empty() && NameHolds(record, key);
}

bool MatchesListKey(const AccountRecord& record, std::string_view key) {
  return key.empty() || NameHolds(record, key);
}

bool IsDuplicateName(const AccountRecord& record, std::string_view key) {
  char upper[40];
  UpperName(record, upper);
  return std::string_view(upper, record.Name.Length()) == key;
}

bool HasSameStoredName(const AccountRecord& record, std::string_view name) {
  return record.Name.Get() == name;
}

bool MatchesPostingKey(const AccountRecord& record, std::string_view key) {
  return common::ProperText(record.Name.Get()) == key;
}

std::string UserFileKey(std::string_view name) {
  // TrimText(ProperText(name)) in one allocation, as the batch run takes a
  // key of every user and every account: trimming first gives the same text,
  // since blanks are never re-cased and the first letter after leading blanks
  // is raised either way.
  return common::ProperText(common::TrimmedView(name.substr(0, std::min(name.size(), common::kMaxText))));
}

bool IsEmptyAccount(const AccountRecord& record) {
  return record.TimeBalance.Get() == 0 && record.KByteBalance.Get() == 0;
}

std::string ListLine(const AccountRecord& record) {
  std::string line = record.Name.Get();
  line += common::Replicate(40 - static_cast<int>(line.size()), '.');
  line += " Time: ";
  line += common::DecimalText(record.TimeBalance.Get(), 5);
  line += "  KBytes: ";
  line += common::DecimalText(record.KByteBalance.Get(), 5);
  return line;
}

}  // namespace door
