#include "common/cp437.h"

#include <set>

#include <gtest/gtest.h>

namespace common {
namespace {

// Decodes one UTF-8 sequence at `at`, moving past it: a decoder of its own,
// so the round trip does not check the code with itself.
char32_t DecodeOne(const std::string& text, std::size_t& at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text.at(i)); };
  unsigned char lead = byte(at);
  int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) code = code << 6 | (byte(at + i) & 0x3F);
  at += static_cast<std::size_t>(extra) + 1;
  return code;
}

TEST(Cp437Test, AllBytesRoundTripThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string utf8 = Cp437ToUtf8(all);
  std::size_t at = 0;
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    char32_t code = DecodeOne(utf8, at);
    EXPECT_EQ(code, kCp437ToUnicode[b]) << b;
    // Every byte shows as a glyph: no control character reaches a terminal.
    EXPECT_TRUE(code >= 0x20 && code != 0x7F && (code < 0x80 || code >= 0xA0)) << b;
    if (b != 0) {
      EXPECT_EQ(UnicodeToCp437(code), b) << b;
      EXPECT_TRUE(seen.insert(code).second) << "two bytes share one glyph: " << b;
    }
  }
  EXPECT_EQ(at, utf8.size());
  EXPECT_EQ(Cp437ToUtf8("\x01\x1b\x7f"), "\u263A\u2190\u2302");
}

// Long lines are tested a word at a time: any byte that is not printable
// ASCII, at any place in a line, still becomes its glyph.
TEST(Cp437Test, EveryByteAtEveryPlaceOfALine) {
  const std::string plain = "John Smith, 30 minute(s) added";
  for (int b = 0; b < 256; ++b) {
    const std::string glyph = Cp437ToUtf8(std::string(1, static_cast<char>(b)));
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      std::string line = plain;
      line.insert(at, 1, static_cast<char>(b));
      ASSERT_EQ(Cp437ToUtf8(line), plain.substr(0, at) + glyph + plain.substr(at)) << b << " at " << at;
    }
  }
}

TEST(Cp437Test, TypedCharacters) {
  EXPECT_EQ(UnicodeToCp437(U' '), 32);
  EXPECT_EQ(UnicodeToCp437(U'\x1b'), 27);  // a typed control key stays itself
  EXPECT_EQ(UnicodeToCp437(U'\u00e9'), 0x82);
  EXPECT_EQ(UnicodeToCp437(U'\u2550'), 0xCD);
  EXPECT_EQ(UnicodeToCp437(U'\u20ac'), std::nullopt);  // the euro sign is not in code page 437
}

TEST(Cp437Test, HostTextForAConsoleLine) {
  struct Case {
    std::string utf8, cp437;
  } cases[] = {
      {"/srv/ra", "/srv/ra"},
      {"jos\u00e9 \u2550", "jos\x82 \xCD"},
      {"\u20ac1 \U0001F600", "?1 ?"},    // no byte in the code page
      {"a\xE9" "b\xC3", "a\xE9" "b\xC3"},  // not UTF-8: the bytes stand
      {"\xC0\xAF", "\xC0\xAF"},              // an overlong form is no character
      {"\x1b[2J", "\x1b[2J"},  // the console line shows ESC as its glyph
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.utf8;
  EXPECT_EQ(Cp437ToUtf8(Utf8ToCp437("jos\u00e9")), "jos\u00e9");
}

// The one decoder of typed and host text: a character, or none for what is
// not one, with the length a reader must wait for.
TEST(Cp437Test, Utf8Sequences) {
  struct Case {
    std::string bytes;
    std::optional<char32_t> code;
    std::size_t wait_for;  // bytes the lead byte announces
  } cases[] = {
      {"a", U'a', 1},           {"\u00e9x", U'\u00e9', 2},  {"\u2550", U'\u2550', 3},
      {"\U0001F600", U'\U0001F600', 4},
      {"\xC3", std::nullopt, 2},         // cut short
      {"\xC3(", std::nullopt, 2},        // not a continuation
      {"\xC0\x80", std::nullopt, 1},     // overlong
      {"\xE0\x80\x80", std::nullopt, 3}, // overlong
      {"\xED\xA0\x80", std::nullopt, 3}, // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt, 4},  // past U+10FFFF
      {"\xF5\x80\x80\x80", std::nullopt, 1},
      {"\x80", std::nullopt, 1},
      {"", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    std::optional<Utf8Character> decoded = DecodeUtf8(c.bytes);
    EXPECT_EQ(decoded ? std::optional<char32_t>(decoded->code) : std::nullopt, c.code)
        << testing::PrintToString(c.bytes);
    if (c.bytes.empty()) continue;
    const std::size_t announced = Utf8SequenceLength(static_cast<unsigned char>(c.bytes[0]));
    EXPECT_EQ(announced, c.wait_for) << testing::PrintToString(c.bytes);
    if (decoded) {
      EXPECT_EQ(decoded->length, announced);
    }
  }
}

}  // namespace
}  // namespace common
