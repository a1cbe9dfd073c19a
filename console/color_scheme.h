#pragma once

#include <cstdint>

namespace console {

// The colours the screens name; filled once at start from the colour or the
// monochrome column, so "/MONO" changes the whole program at once.
struct ColorScheme {
  std::uint8_t fgBlack, fgBlue, fgGreen, fgCyan, fgRed, fgMagenta, fgBrown, fgLightGray,
      fgDarkGray, fgLightBlue, fgLightGreen, fgLightCyan, fgLightRed, fgLightMagenta, fgYellow,
      fgWhite;
  std::uint8_t bgBlack, bgBlue, bgCyan, bgRed, bgGray;
};

ColorScheme MakeColorScheme(bool monochrome);

}  // namespace console
