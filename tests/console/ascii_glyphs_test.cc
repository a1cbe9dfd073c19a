#include "console/ascii_glyphs.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(AsciiGlyphsTest, EveryByteIsPrintable) {
  for (int b = 0; b < 256; ++b) {
    const char c = AsciiGlyphOf(static_cast<std::uint8_t>(b)).ascii;
    EXPECT_TRUE(c >= 32 && c <= 126) << b;
  }
}

// Single and double frames share a piece: 179 and 186 are both kVertical, so the piece alone can't
// tell them apart. Letters, plain or accented, must give kNone.
TEST(AsciiGlyphsTest, FramesAreLinePieces) {
  struct Case {
    int byte;
    LinePiece piece;
  } cases[] = {
      {179, LinePiece::kVertical},    {186, LinePiece::kVertical},   {196, LinePiece::kHorizontal},
      {205, LinePiece::kHorizontal},  {218, LinePiece::kTopLeft},    {201, LinePiece::kTopLeft},
      {191, LinePiece::kTopRight},    {187, LinePiece::kTopRight},   {192, LinePiece::kBottomLeft},
      {200, LinePiece::kBottomLeft},  {217, LinePiece::kBottomRight}, {188, LinePiece::kBottomRight},
      {195, LinePiece::kTeeRight},    {204, LinePiece::kTeeRight},   {180, LinePiece::kTeeLeft},
      {185, LinePiece::kTeeLeft},     {194, LinePiece::kTeeDown},    {203, LinePiece::kTeeDown},
      {193, LinePiece::kTeeUp},       {202, LinePiece::kTeeUp},      {197, LinePiece::kCross},
      {206, LinePiece::kCross},       {177, LinePiece::kShade},      {219, LinePiece::kBlock},
      {254, LinePiece::kBullet},      {'A', LinePiece::kNone},       {130, LinePiece::kNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AsciiGlyphOf(static_cast<std::uint8_t>(c.byte)).piece, c.piece) << c.byte;
}

// Accented letters fall back to their base letter, and bytes 0 and 255 to a blank. Frame bytes
// have a character here as well as a piece: 196 gives '-' and the corner 201 gives '+'.
TEST(AsciiGlyphsTest, LettersLookAlike) {
  EXPECT_EQ(AsciiGlyphOf('k').ascii, 'k');
  EXPECT_EQ(AsciiGlyphOf(0).ascii, ' ');
  EXPECT_EQ(AsciiGlyphOf(130).ascii, 'e');  // é
  EXPECT_EQ(AsciiGlyphOf(154).ascii, 'U');  // Ü
  EXPECT_EQ(AsciiGlyphOf(225).ascii, 'B');  // ß
  EXPECT_EQ(AsciiGlyphOf(255).ascii, ' ');
  EXPECT_EQ(AsciiGlyphOf(196).ascii, '-');
  EXPECT_EQ(AsciiGlyphOf(201).ascii, '+');
}

}  // namespace
}  // namespace console
