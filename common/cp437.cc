/*
 * Converts text between code page 437 and UTF-8 through one 256-entry table. The way out uses a
 * cached UTF-8 string for each byte and copies runs of printable ASCII unchanged. The way in
 * decodes one UTF-8 character at a time and looks its code point up in a sorted reverse of the
 * table. Both derived tables are built on first use and then kept for the life of the program.
 */
#include "common/cp437.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace common {

// Indexed by the byte. Control bytes map to their drawn glyphs, so byte 13 gives U+266A and not a
// carriage return; bytes 0 and 32 both give a blank.
const std::array<char32_t, 256> kCp437ToUnicode = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

namespace {

// Sorted (code point, byte) pairs for the reverse look-up of typed text.
std::array<std::pair<char32_t, unsigned char>, 256> BuildReverse() {
  std::array<std::pair<char32_t, unsigned char>, 256> reverse{};
  for (int i = 0; i < 256; ++i)
    reverse[i] = {kCp437ToUnicode[i], static_cast<unsigned char>(i)};
  // Pairs sort by code point first, which the binary search in UnicodeToCp437 requires.
  std::sort(reverse.begin(), reverse.end());
  return reverse;
}

}  // namespace

char32_t Cp437ToUnicode(unsigned char byte) { return kCp437ToUnicode[byte]; }

std::optional<unsigned char> UnicodeToCp437(char32_t code) {
  // Control codes and 127 keep their own value, although the table draws those bytes as other
  // glyphs: U+2302 also becomes byte 127, but through the search below.
  if (code < 32 || code == 127) return static_cast<unsigned char>(code);
  if (code < 127) return static_cast<unsigned char>(code);
  static const auto reverse = BuildReverse();
  // Byte 0 is the lowest second member, so the search lands on the first pair with this code
  // point, if there is one.
  auto it = std::lower_bound(reverse.begin(), reverse.end(), std::pair<char32_t, unsigned char>{code, 0});
  // Byte 0 and byte 32 share the blank: a typed blank is 32, found above.
  if (it != reverse.end() && it->first == code) return it->second;
  return std::nullopt;
}

namespace {

// Writes one to three bytes: U+00E9 becomes C3 A9, and U+2588 becomes E2 96 88.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    // Every glyph of the code page lies in the Basic Multilingual Plane.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The glyphs in UTF-8, made once: the batch tools write many console lines.
const std::array<std::string, 256>& Glyphs() {
  static const auto glyphs = [] {
    std::array<std::string, 256> table;
    for (int c = 0; c < 256; ++c) AppendUtf8(table[c], kCp437ToUnicode[c]);
    return table;
  }();
  return glyphs;
}

}  // namespace

// The view points into the static table, so it stays valid after the call.
std::string_view Cp437Glyph(unsigned char byte) { return Glyphs()[byte]; }

namespace {

// True when none of the 8 bytes is below ' ', 127, or above: the usual
// posting or report line is tested a word at a time. (Each test below is
// exact for its lowest hit and may only add hits above one, so a word
// without hits has none.)
bool AllPrintableAscii(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  // A byte below 0x20 borrows and sets its high bit: 0x1F - 0x20 gives 0xFF, while 0x20 gives 0.
  // Masking with ~word drops bytes of 0x80 and above, which the plain word reports in the return.
  const std::uint64_t below_space = (word - 0x20 * kOnes) & ~word;
  // The XOR turns a 127 into zero, and the next line finds zero bytes by the borrow that
  // subtracting 1 causes.
  const std::uint64_t del = word ^ (0x7F * kOnes);
  const std::uint64_t is_del = (del - kOnes) & ~del;
  return ((word | below_space | is_del) & kHigh) == 0;
}

}  // namespace

void AppendCp437AsUtf8(std::string& out, std::string_view text) {
  const auto& glyphs = Glyphs();
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    // Printable ASCII is its own glyph.
    const char* run = at;
    // Skips eight bytes at a time and stops at a word with a hit or when fewer than eight bytes
    // remain. The byte loop after it finds the exact end of the run.
    for (std::uint64_t word; end - at >= 8; at += 8) {
      // Copying avoids an unaligned read, as the text may start at any address.
      std::memcpy(&word, at, 8);
      if (!AllPrintableAscii(word)) break;
    }
    while (at < end && *at >= ' ' && *at < 127) ++at;
    out.append(run, at);
    // The run ended at a byte that needs its glyph, or at the end of the text. Taking that byte
    // here guarantees progress even when the run was empty.
    if (at < end) out += glyphs[static_cast<unsigned char>(*at++)];
  }
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  // No glyph takes more than three bytes, so the append never has to reallocate.
  out.reserve(text.size() * 3);
  AppendCp437AsUtf8(out, text);
  return out;
}

// Gives 1 for ASCII and also for bytes that cannot lead a sequence: continuation bytes, C0 and C1
// (overlong forms only) and F5 upwards. DecodeUtf8 has already handled ASCII, so it treats 1 as
// invalid.
std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

std::optional<Utf8Character> DecodeUtf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return Utf8Character{lead, 1};
  const std::size_t length = Utf8SequenceLength(lead);
  if (length == 1 || length > text.size()) return std::nullopt;
  // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For
  // C3 A9 this gives 3, and the loop makes 3 << 6 | 0x29 = 0xE9.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = code << 6 | (next & 0x3F);
  }
  // Overlong and surrogate forms are no characters.
  const bool character = length == 2 ||
                         (length == 3 && code >= 0x800 && (code < 0xD800 || code > 0xDFFF)) ||
                         (length == 4 && code >= 0x10000 && code <= 0x10FFFF);
  if (!character) return std::nullopt;
  return Utf8Character{code, length};
}

std::string Utf8ToCp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::optional<Utf8Character> character = DecodeUtf8(text.substr(at));
    // ASCII and bytes that do not form valid UTF-8 pass through unchanged, so text already in the
    // code page mostly survives: a lone 0x82 stays 0x82. Only one byte is skipped, and decoding
    // resumes at the next.
    if (!character || character->length == 1) {
      out += text[at];
      at += 1;
      continue;
    }
    std::optional<unsigned char> byte = UnicodeToCp437(character->code);
    // A valid character the code page lacks becomes a single '?', whatever its length in bytes.
    out += byte ? static_cast<char>(*byte) : '?';
    at += character->length;
  }
  return out;
}

// The round trip gives valid UTF-8 from either encoding or a mix of both. Control bytes come out
// as glyphs, so a line feed would be drawn as U+25D9 and would not break the line.
std::string TerminalText(std::string_view text) { return Cp437ToUtf8(Utf8ToCp437(text)); }

}  // namespace common
