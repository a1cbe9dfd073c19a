#pragma once

// How a code page 437 byte is shown on a terminal that cannot show Unicode:
// the frame and block characters as the terminal's line-drawing set, every
// other byte as a printable ASCII character that looks like it.

#include <cstdint>

namespace console {

enum class LinePiece : std::uint8_t {
  kNone,
  kVertical,
  kHorizontal,
  kTopLeft,
  kTopRight,
  kBottomLeft,
  kBottomRight,
  kTeeRight,  // ├: a line leaves to the right
  kTeeLeft,   // ┤
  kTeeDown,   // ┬
  kTeeUp,     // ┴
  kCross,
  kShade,
  kBlock,
  kBullet,
};

struct AsciiGlyph {
  LinePiece piece;  // kNone: show `ascii`
  char ascii;       // always printable (32 to 126), also for a line piece
};

AsciiGlyph AsciiGlyphOf(std::uint8_t byte);

}  // namespace console
