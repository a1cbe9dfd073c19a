#pragma once

#include <string>

namespace console {

class Console;

// The one-line field editor through which every value is typed. Edits `text`
// in place (at most `width` characters once editing starts) at the cursor's
// position and returns the ExitCode: 'E' Enter, 'F' F10, 'U' Up, 'D' Down.
// Modes: '#' numeric, 'U' upper, 'L' lower, 'P' proper, anything else as typed.
// A fill character other than a blank masks the text (the password field).
// Leaves fgLightGray on bgNormal and the normal cursor behind.
char EditField(Console& con, std::string& text, int fg, int bg, int width, char fill, char mode);

}  // namespace console
