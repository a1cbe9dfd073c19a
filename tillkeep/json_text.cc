/*
 * Quotes a code page 437 text for JSON, escaping its bytes before the conversion to UTF-8.
 */
#include "tillkeep/json_text.h"

#include "common/cp437.h"

namespace tillkeep {

std::string JsonString(std::string_view cp437) {
  std::string escaped = "\"";
  for (char c : cp437) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  escaped += '"';
  return common::Cp437ToUtf8(escaped);
}

}  // namespace tillkeep
