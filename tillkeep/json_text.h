#pragma once

// Texts of the door's files in the json that --list and --check write.

#include <string>
#include <string_view>

namespace tillkeep {

// A json string of a code page 437 text, as UTF-8. Every byte becomes its
// glyph, so no tab, line end or control character can break the json; only
// the quote and the backslash need escaping.
std::string JsonString(std::string_view cp437);

}  // namespace tillkeep
