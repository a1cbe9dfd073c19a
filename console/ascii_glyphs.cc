/*
 * Sorts a byte by range: frame, shade, block and bullet bytes become a line piece first, and their
 * ASCII character is derived from that piece. The other bytes fall through ascending range checks
 * and are returned as they are, replaced by a fixed character or looked up in a table by their
 * offset from the start of the range.
 */
#include "console/ascii_glyphs.h"

namespace console {

namespace {

// Bytes 1 to 31 are pictures on the DOS screen (0 is a blank).
constexpr char kPictures[] = " oo****.*o******><|!PS_|^v><L-^v";
constexpr char kLetters[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--24!<>";
constexpr char kGreek[] = "aBGpSsutFTOd8fen=+><()/~o..vn2* ";

using P = LinePiece;

// 179 to 218: the single and double frame pieces.
constexpr P kFrame[] = {
    P::kVertical,   P::kTeeLeft,     P::kTeeLeft,     P::kTeeLeft,     P::kTopRight,
    P::kTopRight,   P::kTeeLeft,     P::kVertical,    P::kTopRight,    P::kBottomRight,
    P::kBottomRight, P::kBottomRight, P::kTopRight,   P::kBottomLeft,  P::kTeeUp,
    P::kTeeDown,    P::kTeeRight,    P::kHorizontal,  P::kCross,       P::kTeeRight,
    P::kTeeRight,   P::kBottomLeft,  P::kTopLeft,     P::kTeeUp,       P::kTeeDown,
    P::kTeeRight,   P::kHorizontal,  P::kCross,       P::kTeeUp,       P::kTeeUp,
    P::kTeeDown,    P::kTeeDown,     P::kBottomLeft,  P::kBottomLeft,  P::kTopLeft,
    P::kTopLeft,    P::kCross,       P::kCross,       P::kBottomRight, P::kTopLeft,
};

char AsciiOf(P piece) {
  switch (piece) {
    case P::kVertical: return '|';
    case P::kHorizontal: return '-';
    case P::kShade:
    case P::kBlock: return '#';
    case P::kBullet: return '*';
    // Corners, tees and the cross share this; kNone does not arrive here, as the caller tests for
    // it first.
    default: return '+';
  }
}

}  // namespace

AsciiGlyph AsciiGlyphOf(std::uint8_t byte) {
  // Each string counts its closing NUL: 32 + 1, 48 + 1 for bytes 128 to 175, and 32 + 1 for 224 to
  // 255.
  static_assert(sizeof kPictures == 33 && sizeof kLetters == 49 && sizeof kGreek == 33);
  static_assert(sizeof kFrame / sizeof kFrame[0] == 218 - 179 + 1);
  P piece = P::kNone;
  if (byte >= 179 && byte <= 218) piece = kFrame[byte - 179];
  else if (byte >= 176 && byte <= 178) piece = P::kShade;
  else if (byte >= 219 && byte <= 223) piece = P::kBlock;
  else if (byte == 254) piece = P::kBullet;
  if (piece != P::kNone) return {piece, AsciiOf(piece)};
  if (byte < 32) return {P::kNone, kPictures[byte]};
  if (byte < 127) return {P::kNone, static_cast<char>(byte)};
  if (byte == 127) return {P::kNone, '^'};
  if (byte < 176) return {P::kNone, kLetters[byte - 128]};
  // Only bytes from 224 up get this far, as 176 to 223 became pieces above: 225 reads index 1,
  // 'B'.
  return {P::kNone, kGreek[byte - 224]};
}

}  // namespace console
