#include "console/color_scheme.h"

namespace console {

ColorScheme MakeColorScheme(bool monochrome) {
  if (!monochrome) return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 3, 4, 7};
  // Black, light gray and white only: blue, cyan and red backgrounds turn black.
  return {0, 0, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 15, 7, 0, 0, 0, 7};
}

}  // namespace console
