#pragma once

// Code page 437, the character set of the door's files and of the DOS screen.
// Texts stay code page 437 bytes everywhere inside the programs; they become
// Unicode only at the edges (the terminal, the console lines).

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// Every byte has a glyph: 1 to 31 and 127 are their pictures, 0 is a blank,
// so no byte of a name can reach a terminal as a control character.
extern const std::array<char32_t, 256> kCp437ToUnicode;

char32_t Cp437ToUnicode(unsigned char byte);
// The byte for a typed character, or none when code page 437 lacks it.
// Plain ASCII control characters (below 32 and 127) map to themselves.
std::optional<unsigned char> UnicodeToCp437(char32_t code);

// The glyph of a byte in UTF-8: one to three bytes.
std::string_view Cp437Glyph(unsigned char byte);
std::string Cp437ToUtf8(std::string_view text);
// Cp437ToUtf8 onto the end of `out`, for a caller that reuses its buffer.
void AppendCp437AsUtf8(std::string& out, std::string_view text);

// The character that the UTF-8 sequence at the start of `text` spells, and
// the sequence's length; none where it is not one (a byte that starts no
// sequence, a sequence cut short, an overlong or surrogate form).
struct Utf8Character {
  char32_t code = 0;
  std::size_t length = 0;
};
std::optional<Utf8Character> DecodeUtf8(std::string_view text);
// How many bytes the sequence that `lead` starts takes (1 for a byte that
// starts none), so a reader knows how many more to wait for.
std::size_t Utf8SequenceLength(unsigned char lead);

// A host text (a path typed on the command line) as code page 437, for a
// console line: each UTF-8 character as its byte, "?" where the code page has
// none; bytes that are not UTF-8 stand as they are.
std::string Utf8ToCp437(std::string_view text);
// A text of either kind (a file name from the code, the command line or a
// door's file) for the terminal: each UTF-8 character as its code page 437
// glyph ("?" where the code page has none), every other byte as its own
// glyph, so no control byte of it reaches the terminal.
std::string TerminalText(std::string_view text);

}  // namespace common
