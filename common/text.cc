/*
 * Makes, trims, case-folds and parses short byte strings, with no state kept between calls. The
 * folding routines that return a string cut their copy first and then change it in place, while
 * the trims scan the whole input before they cut. Case changes come from the header's fold,
 * applied a byte at a time, through tables, or eight bytes at once. Number parsing raises no
 * error, so a caller cannot tell a typed 0 from refused input.
 */
#include "common/text.h"

#include <algorithm>
#include <cstring>

namespace common {

namespace {

std::string Cut(std::string text) {
  if (text.size() > kMaxText) text.resize(kMaxText);
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Spaces(int count) { return Replicate(count, ' '); }

std::string Replicate(int count, char ch) {
  // Negative counts must leave here: converted to size_t, -1 would become a huge number and give
  // 255 characters.
  if (count <= 0) return {};
  return std::string(std::min<std::size_t>(count, kMaxText), ch);
}

std::string TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return Cut(std::string(text.substr(0, end)));
}

std::string TrimLeft(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && text[begin] == ' ') ++begin;
  return Cut(std::string(text.substr(begin)));
}

// The string from TrimRight lives until the whole expression ends, so the view TrimLeft takes of
// it stays valid.
std::string TrimText(std::string_view text) { return TrimLeft(TrimRight(text)); }

std::string_view TrimmedView(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

std::string LowerText(std::string_view text) {
  std::string out = Cut(std::string(text));
  for (char& c : out) c = LowerChar(c);
  return out;
}


namespace {

struct CaseTables {
  char upper[256];
  char lower[256];
};

constexpr CaseTables MakeCaseTables() {
  CaseTables tables{};
  for (int c = 0; c < 256; ++c) {
    tables.upper[c] = UpperChar(static_cast<char>(c));
    tables.lower[c] = LowerChar(static_cast<char>(c));
  }
  return tables;
}

// The case fold as tables: ProperText runs over every name of a large
// account file.
constexpr CaseTables kCase = MakeCaseTables();

}  // namespace

void ProperTextInPlace(char* text, std::size_t length) {
  bool word_start = true;
  for (std::size_t i = 0; i < length; ++i) {
    // Where char is signed, byte 0x82 would otherwise index the tables at -126.
    auto c = static_cast<unsigned char>(text[i]);
    text[i] = word_start ? kCase.upper[c] : kCase.lower[c];
    word_start = c == ' ';
  }
}

// Folds whole words first and the rest by table: 13 bytes take one word and five single steps.
// memcpy lets the text start at any alignment.
void UpperTextInPlace(char* text, std::size_t length) {
  std::size_t at = 0;
  for (; at + 8 <= length; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + at, 8);
    word = UpperBytes(word);
    std::memcpy(text + at, &word, 8);
  }
  for (; at < length; ++at) text[at] = kCase.upper[static_cast<unsigned char>(text[at])];
}

std::string UpperText(std::string_view text) {
  std::string out = Cut(std::string(text));
  UpperTextInPlace(out.data(), out.size());
  return out;
}

std::string ProperText(std::string_view text) {
  std::string out = Cut(std::string(text));
  ProperTextInPlace(out.data(), out.size());
  return out;
}

std::string NumericOnly(std::string_view text) {
  std::string out;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') out += c;
  // Cutting after the filter makes the limit count kept characters only.
  return Cut(std::move(out));
}

std::int32_t ReadNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size()) return 0;
  if (text[i] == '$') {
    ++i;
    if (i >= text.size()) return 0;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return 0;
      value = value * 16 + static_cast<std::uint64_t>(d);
      // Tested after each digit, so value stays below 2^36 and cannot wrap, however long the text.
      if (value > 0xFFFFFFFFu) return 0;
    }
    // Hex digits give a 32-bit two's complement pattern.
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    // Unsigned negation wraps: "-$1" becomes 0xFFFFFFFF, which is returned as -1, the same as
    // "$FFFFFFFF".
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    // The bound is one above INT32_MAX because the sign is not applied yet: "-2147483648" must
    // pass here, while "2147483648" is refused by the range test below.
    if (value > 2147483648LL) return 0;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return 0;
  return static_cast<std::int32_t>(value);
}

std::string DecimalText(std::int64_t value, int width) {
  std::string digits = std::to_string(value);
  if (width > 0 && digits.size() < static_cast<std::size_t>(width))
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
  return digits;
}

}  // namespace common
