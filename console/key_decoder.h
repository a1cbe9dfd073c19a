#pragma once

// Turns what a terminal sends into the DOS key codes the screens test.
//
// The terminal backend hands over characters (Unicode code points, already
// decoded from the locale's encoding) and the keys it recognised itself from
// terminfo. Sequences terminfo lacks (modified keys such as "\x1b[1;5A", the
// keys of other terminals) arrive as their characters; the decoder parses
// them as CSI and SS3 sequences, takes a modified key as the plain key and
// swallows any sequence it does not know whole, so that no stray Esc or "["
// reaches a screen. Esc typed by hand and followed within a second by a digit
// 1-9 or 0 gives F1-F9 or F10, for terminals that keep F10 and F1 for their
// own menus; any other key after Esc arrives as Esc and then that key.

#include <optional>
#include <string_view>

#include "console/keys.h"

namespace console {

// One thing read from the terminal.
struct TermInput {
  enum class Kind {
    kNothing,  // nothing came within the wait
    kChar,     // a typed character or a byte of a sequence: `ch`
    kKey,      // a key the terminal library recognised: `key`
    kIgnored,  // a key the program has no code for (mouse, unknown keys)
  };
  Kind kind = Kind::kNothing;
  char32_t ch = 0;
  KeyCode key;

  static TermInput Char(char32_t c) { return {Kind::kChar, c, {}}; }
  static TermInput Key(KeyCode k) { return {Kind::kKey, 0, k}; }
};

class TermInputSource {
 public:
  virtual ~TermInputSource() = default;
  // The next input, waiting at most `timeout_ms` (a negative wait: for ever).
  virtual TermInput Next(int timeout_ms) = 0;
};

class KeyDecoder {
 public:
  // `sequence_ms`: how long the rest of a sequence may take to arrive after
  // its Esc (the escape delay); `digit_ms`: how long after a typed Esc a digit
  // still makes a function key.
  explicit KeyDecoder(int sequence_ms, int digit_ms = 1000)
      : sequence_ms_(sequence_ms), digit_ms_(digit_ms) {}

  // Waits for the next key of the program.
  KeyCode Read(TermInputSource& source);

 private:
  TermInput NextInput(TermInputSource& source, int timeout_ms);
  std::optional<KeyCode> FromChar(TermInputSource& source, char32_t ch);
  std::optional<KeyCode> AfterEsc(TermInputSource& source);
  std::optional<KeyCode> ParseCsi(TermInputSource& source);
  std::optional<KeyCode> ParseSs3(TermInputSource& source);

  int sequence_ms_;
  int digit_ms_;
  std::optional<TermInput> lookahead_;
  std::optional<KeyCode> pending_;
};

// The key of a typed character: Enter for 13 and 10, Backspace for 127 and 8,
// the code page 437 byte for any other character that code page has (none
// for one it lacks, and for NUL).
std::optional<KeyCode> KeyOfChar(char32_t ch);

// The key of a terminfo key capability that ncurses defines beyond its KEY_*
// codes, such as "kUP5" (Ctrl+Up) or "kDC3" (Alt+Del): the plain key.
std::optional<KeyCode> KeyOfCapability(std::string_view name);

// The key of a function key number as terminfo counts them: F13-F24 are
// Shift+F1-F12 on xterm and F25 on are the other modifiers, all taken as the
// plain key.
std::optional<KeyCode> KeyOfFunction(int number);

}  // namespace console
