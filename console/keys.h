#pragma once

#include <cstdint>

namespace console {

// A key as the DOS keyboard gave it: an ASCII key has its character in `ch`;
// an extended key has ch 0 and its second code in `scan`.
struct KeyCode {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  friend bool operator==(KeyCode, KeyCode) = default;
};

inline constexpr KeyCode Ascii(std::uint8_t c) { return {c, 0}; }
inline constexpr KeyCode Extended(std::uint8_t scan) { return {0, scan}; }

// The keys the screens and the key decoder name; a screen that has read the
// 0 of an extended key compares the second code with `.scan`.
namespace keys {
inline constexpr KeyCode kEnter = Ascii(13);
inline constexpr KeyCode kBackspace = Ascii(8);
inline constexpr KeyCode kTab = Ascii(9);
inline constexpr KeyCode kEsc = Ascii(27);
inline constexpr KeyCode kF1 = Extended(59);
inline constexpr KeyCode kF2 = Extended(60);
inline constexpr KeyCode kF3 = Extended(61);
inline constexpr KeyCode kF4 = Extended(62);
inline constexpr KeyCode kF5 = Extended(63);
inline constexpr KeyCode kF6 = Extended(64);
inline constexpr KeyCode kF7 = Extended(65);
inline constexpr KeyCode kF8 = Extended(66);
inline constexpr KeyCode kF9 = Extended(67);
inline constexpr KeyCode kF10 = Extended(68);
inline constexpr KeyCode kF11 = Extended(133);
inline constexpr KeyCode kF12 = Extended(134);
inline constexpr KeyCode kHome = Extended(71);
inline constexpr KeyCode kUp = Extended(72);
inline constexpr KeyCode kPgUp = Extended(73);
inline constexpr KeyCode kLeft = Extended(75);
inline constexpr KeyCode kRight = Extended(77);
inline constexpr KeyCode kEnd = Extended(79);
inline constexpr KeyCode kDown = Extended(80);
inline constexpr KeyCode kPgDn = Extended(81);
inline constexpr KeyCode kIns = Extended(82);
inline constexpr KeyCode kDel = Extended(83);
}  // namespace keys

}  // namespace console
