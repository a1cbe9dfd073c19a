#pragma once

// The text routines both programs share. A text is a string of code page 437
// bytes of at most 255 characters (a CountedString of capacity 255 on DOS):
// every result longer than that is cut after the 255th. Case changes touch the
// ASCII letters only and a blank is character 32 alone.

#include <cstdint>
#include <string>
#include <string_view>

namespace common {

inline constexpr std::size_t kMaxText = 255;

std::string Spaces(int count);
std::string Replicate(int count, char ch);
std::string TrimRight(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimText(std::string_view text);
// TrimText as a view of the text itself, uncut, for loops that must not allocate.
std::string_view TrimmedView(std::string_view text);
std::string LowerText(std::string_view text);
std::string UpperText(std::string_view text);
// Only a blank starts a new word: «mary-ann o'neil» gives «Mary-ann O'neil».
std::string ProperText(std::string_view text);
// ProperText and UpperText over a buffer in place, for loops that must not
// allocate.
void ProperTextInPlace(char* text, std::size_t length);
void UpperTextInPlace(char* text, std::size_t length);

// The one case fold of both programs, written once for eight bytes as they
// lie in a little-endian word: the single characters, the text routines and
// every name search use it. Only "A" to "Z" and "a" to "z" change, by their
// bit 5; every other byte, code page 437's accented letters among them, stays.
namespace case_fold {
// The top bit of each byte whose value lies in [first, last], for
// 1 <= first <= last < 128: its low seven bits reach `first` and not past
// `last`, and its own top bit is clear.
constexpr std::uint64_t BytesWithin(std::uint64_t bytes, unsigned first, unsigned last) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kTops = 0x8080808080808080u;
  const std::uint64_t low = bytes & ~kTops;
  const std::uint64_t from_first = low + (0x80 - first) * kOnes;
  const std::uint64_t past_last = low + (0x80 - last - 1) * kOnes;
  return (from_first ^ past_last) & ~bytes & kTops;
}
}  // namespace case_fold

constexpr std::uint64_t UpperBytes(std::uint64_t bytes) {
  return bytes ^ (case_fold::BytesWithin(bytes, 'a', 'z') >> 2);
}
constexpr std::uint64_t LowerBytes(std::uint64_t bytes) {
  return bytes ^ (case_fold::BytesWithin(bytes, 'A', 'Z') >> 2);
}
constexpr char UpperChar(char ch) {
  return static_cast<char>(UpperBytes(static_cast<unsigned char>(ch)));
}
constexpr char LowerChar(char ch) {
  return static_cast<char>(LowerBytes(static_cast<unsigned char>(ch)));
}
// Keeps digits, "." and "-" in their order; no form of number is enforced.
std::string NumericOnly(std::string_view text);

// The one rule by which typed values, dates and postings become numbers:
// leading blanks, an optional sign, then decimal digits or "$" and hex digits,
// nothing after. Anything else, or a value out of range, gives 0.
std::int32_t ReadNumber(std::string_view text);

// Decimal, "-" before negatives, blanks on the left up to `width`; a longer
// number is written whole.
std::string DecimalText(std::int64_t value, int width = 0);

}  // namespace common
