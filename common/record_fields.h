#pragma once

// Field types of the on-disk records. Every type here has alignment 1 and no
// padding, so a record struct made of them has exactly the layout of the file
// and is read and written whole as bytes, little-endian on every host.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace common {

struct Int32LE {
  std::uint8_t bytes[4];

  std::int32_t Get() const {
    std::uint32_t v = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                      std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
    return static_cast<std::int32_t>(v);
  }
  void Set(std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
};
static_assert(sizeof(Int32LE) == 4 && alignof(Int32LE) == 1);

// A length byte and N characters. The bytes past the length carry no meaning
// but are kept exactly as read: storing a shorter text changes only the
// length byte and the characters it covers.
template <std::size_t N>
struct CountedString {
  std::uint8_t length;
  std::uint8_t chars[N];

  static constexpr std::size_t kCapacity = N;

  // A length byte beyond the capacity (a damaged record) reads as the capacity.
  std::size_t Length() const { return std::min<std::size_t>(length, N); }
  std::string Get() const { return std::string(View()); }
  // The text where it lies, valid while the record is.
  std::string_view View() const { return {reinterpret_cast<const char*>(chars), Length()}; }
  void Set(std::string_view text) {
    std::size_t n = std::min(text.size(), N);
    length = static_cast<std::uint8_t>(n);
    if (n > 0) std::memcpy(chars, text.data(), n);
  }
};
static_assert(sizeof(CountedString<35>) == 36 && alignof(CountedString<35>) == 1);

}  // namespace common
