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
char LowerChar(char ch);
char UpperChar(char ch);
// Only a blank starts a new word: «mary-ann o'neil» gives «Mary-ann O'neil».
std::string ProperText(std::string_view text);
// ProperText and UpperText over a buffer in place, for loops that must not
// allocate.
void ProperTextInPlace(char* text, std::size_t length);
void UpperTextInPlace(char* text, std::size_t length);

// UpperChar of eight bytes at once, as they lie in a little-endian word: a
// byte is a lower-case letter when its low seven bits are at least "a" and at
// most "z" and its top bit is clear; raising it clears its bit 5.
constexpr std::uint64_t UpperBytes(std::uint64_t bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kTops = 0x8080808080808080u;
  std::uint64_t low = bytes & ~kTops;
  std::uint64_t from_a = low + (0x80 - 'a') * kOnes;
  std::uint64_t past_z = low + (0x80 - 'z' - 1) * kOnes;
  std::uint64_t lower = (from_a ^ past_z) & ~bytes & kTops;
  return bytes ^ (lower >> 2);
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
