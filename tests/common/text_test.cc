/*
 * Checks text routines against tables of inputs and exact results, among them number reading,
 * trimming, case change, repeated characters and decimal output. The tables pin the edges as well
 * as the plain cases: cuts at 255 characters, bytes above 127, empty text and numbers out of
 * range. UpperChar and LowerChar are first compared with ASCII arithmetic over all byte values,
 * and then serve as the measure for the eight-byte fold of UpperBytes and LowerBytes. When both
 * tests fail, start with the single characters.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace common {
namespace {

// Text that is not wholly a number gives 0, so the result alone cannot tell "abc" from a real
// zero. Leading spaces pass, a leading tab or a trailing space does not. Hex after $ is taken as a
// 32-bit pattern, so $FFFFFFFF is -1, while decimal text is held to the signed range: 2147483648
// gives 0 and does not wrap.
TEST(ReadNumberTest, Cases) {
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"", 0},           {"12", 12},        {"  -50", -50},     {"+30", 30},
      {"$1F", 31},       {"$1e", 30},       {"-$1", -1},        {"$FFFFFFFF", -1},
      {"$100000000", 0}, {"12 ", 0},        {"abc", 0},         {"2147483647", 2147483647},
      {"2147483648", 0}, {"-2147483648", INT32_MIN}, {"-2147483649", 0}, {"$", 0},
      {"-", 0},          {" +", 0},         {"1.5", 0},         {"0012", 12},
      {"$80000000", INT32_MIN}, {"$0000000001", 1}, {"\t5", 0},  {"+-5", 0},
      {"99999999999999999999", 0}, {"30 minutes", 0}, {"$1G", 0}, {"- 5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadNumber(c.text), c.value) << "«" << c.text << "»";
}

// One routine applied to one text, and the text it must give.
struct TextCase {
  const char* routine;
  std::function<std::string(std::string_view)> apply;
  std::string text;
  std::string result;
};

TEST(TextRoutinesTest, Cases) {
  auto trim = [](std::string_view t) { return TrimText(t); };
  // The view is copied into a string because the table's function type returns std::string.
  auto view = [](std::string_view t) { return std::string(TrimmedView(t)); };
  auto right = [](std::string_view t) { return TrimRight(t); };
  auto left = [](std::string_view t) { return TrimLeft(t); };
  auto upper = [](std::string_view t) { return UpperText(t); };
  auto lower = [](std::string_view t) { return LowerText(t); };
  auto proper = [](std::string_view t) { return ProperText(t); };
  auto numeric = [](std::string_view t) { return NumericOnly(t); };
  const std::string high = "\x80\x8e\x99\xa4\xe1\xff";  // accented letters and others above 127
  // Just the space counts as blank: tabs survive the trims, and a letter after a tab is lowered by
  // ProperText. The signs beside the letter ranges, such as @ and {, catch a range test that is
  // off by one.
  const TextCase cases[] = {
      {"TrimText", trim, "", ""},
      {"TrimText", trim, "    ", ""},
      {"TrimText", trim, " a b ", "a b"},
      {"TrimText", trim, "\ta\t", "\ta\t"},
      {"TrimmedView", view, "    ", ""},
      {"TrimmedView", view, " a b ", "a b"},
      {"TrimmedView", view, "\ta\t", "\ta\t"},
      {"TrimmedView", view, " " + std::string(300, 'x'), std::string(300, 'x')},  // uncut
      {"TrimRight", right, " a \t", " a \t"},
      {"TrimRight", right, " a  ", " a"},
      {"TrimLeft", left, "\t a", "\t a"},
      {"TrimLeft", left, "  a ", "a "},
      {"UpperText", upper, "abc xyz-09{}`@" + high, "ABC XYZ-09{}`@" + high},
      {"LowerText", lower, "ABC XYZ-09[]@`" + high, "abc xyz-09[]@`" + high},
      {"ProperText", proper, "", ""},
      {"ProperText", proper, "a", "A"},
      {"ProperText", proper, " jOHN", " John"},
      {"ProperText", proper, "mary-ann o'neil", "Mary-ann O'neil"},
      {"ProperText", proper, "JOHN  SMITH", "John  Smith"},
      {"ProperText", proper, "\tjOHN", "\tjohn"},
      {"ProperText", proper, "1ST " + high + "X", "1st " + high + "x"},
      {"NumericOnly", numeric, "-12.50", "-12.50"},
      {"NumericOnly", numeric, "abc", ""},
      {"NumericOnly", numeric, "--1..2", "--1..2"},
      {"NumericOnly", numeric, "12 ab-3.5 ", "12-3.5"},
      {"NumericOnly", numeric, "7 days", "7"},
      {"TrimText", trim, std::string(300, 'x'), std::string(255, 'x')},
      {"UpperText", upper, std::string(300, 'x'), std::string(255, 'X')},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(c.apply(c.text), c.result) << c.routine << "(«" << c.text << "»)";
}

TEST(TextRoutinesTest, SpacesReplicateAndChars) {
  EXPECT_EQ(Spaces(0), "");
  EXPECT_EQ(Spaces(-3), "");
  EXPECT_EQ(Spaces(3), "   ");
  EXPECT_EQ(Replicate(300, '-'), std::string(255, '-'));
  EXPECT_EQ(Replicate(2, '\xcd'), "\xcd\xcd");
  // The counter is an int because a char could not reach 256 to end the loop.
  for (int c = 0; c < 256; ++c) {
    char ch = static_cast<char>(c);
    bool upper = c >= 'A' && c <= 'Z';
    bool lower = c >= 'a' && c <= 'z';
    EXPECT_EQ(LowerChar(ch), upper ? static_cast<char>(c + 32) : ch) << c;
    EXPECT_EQ(UpperChar(ch), lower ? static_cast<char>(c - 32) : ch) << c;
  }
}

// The word-wide fold changes each byte as the single characters do, in every
// place of the word and whatever its neighbours: a carry or borrow between
// bytes would change a neighbour.
TEST(TextRoutinesTest, WordFoldIsTheCharacterFoldInEveryByte) {
  // The neighbours are all zeros, all ones, the ends of both letter ranges with the signs just
  // outside them, and bytes with the top bit set, such as 0xC1, which is 'A' plus 0x80.
  for (std::uint64_t around : {std::uint64_t{0}, ~std::uint64_t{0}, std::uint64_t{0x7A615A4160407B5B},
                               std::uint64_t{0x80FF7F01E17AC1DA}}) {
    for (int at = 0; at < 8; ++at) {
      for (int c = 0; c < 256; ++c) {
        // Byte `at` is cleared and replaced by c: on a zero word, place 1 and 'A' give 0x4100,
        // which LowerBytes must turn into 0x6100.
        const std::uint64_t word = (around & ~(std::uint64_t{0xFF} << (8 * at))) |
                                   (static_cast<std::uint64_t>(c) << (8 * at));
        std::uint64_t upper = 0, lower = 0;
        for (int i = 0; i < 8; ++i) {
          const char byte = static_cast<char>(word >> (8 * i));
          // Without the step through unsigned char, a negative char would be sign-extended and set
          // the bytes above its own.
          upper |= std::uint64_t{static_cast<unsigned char>(UpperChar(byte))} << (8 * i);
          lower |= std::uint64_t{static_cast<unsigned char>(LowerChar(byte))} << (8 * i);
        }
        // ASSERT ends the test at the first wrong word, instead of reporting up to 8192 of them.
        ASSERT_EQ(UpperBytes(word), upper) << std::hex << word;
        ASSERT_EQ(LowerBytes(word), lower) << std::hex << word;
      }
    }
  }
}

// The width is a minimum: padding goes on the left, the minus sign counts towards it, and a longer
// number is kept whole.
TEST(DecimalTextTest, Cases) {
  EXPECT_EQ(DecimalText(0), "0");
  EXPECT_EQ(DecimalText(-45), "-45");
  EXPECT_EQ(DecimalText(2147483648LL), "2147483648");
  EXPECT_EQ(DecimalText(7, 4), "   7");
  EXPECT_EQ(DecimalText(-7, 4), "  -7");
  EXPECT_EQ(DecimalText(123456, 4), "123456");
}

}  // namespace
}  // namespace common
