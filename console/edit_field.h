#pragma once

#include <string>

namespace console {

class Console;

// Why the field editor returned; each is the letter the screens use for it.
enum class ExitCode : char {
  kEnter = 'E',
  kF10 = 'F',
  kUp = 'U',
  kDown = 'D',
};

// What the field editor does to the text handed in and to each typed
// character; each is the mode's letter.
enum class FieldMode : char {
  kNumeric = '#',  // only digits, "-" and "."
  kUpper = 'U',
  kLower = 'L',
  kProper = 'P',   // raised at the start and after a blank
  kAsTyped = ' ',
};

// The mode of a letter, raised to upper case first; a letter that names no
// mode takes the text as typed.
FieldMode FieldModeOf(char letter);

// The one-line field editor through which every value is typed. Edits `text`
// in place (at most `width` characters once editing starts) at the cursor's
// position and returns when Enter, F10, Up or Down ends the edit. A fill
// character other than a blank masks the text (the password field). Leaves
// fgLightGray on bgNormal and the normal cursor behind.
ExitCode EditField(Console& con, std::string& text, int fg, int bg, int width, char fill,
                   FieldMode mode);

}  // namespace console
