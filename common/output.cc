#include "common/output.h"

#include <array>
#include <cerrno>
#include <cstdio>

#include "common/cp437.h"
#include "common/error.h"

namespace common {

namespace {

void Put(const std::string& bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
    ThrowSystemError(errno != 0 ? errno : EIO, "standard output", true);
}

}  // namespace

void WriteOutputText(std::string_view cp437_text) {
  Put(Cp437ToUtf8(cp437_text));
  FlushOutput();
}

void FlushOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0) ThrowSystemError(errno != 0 ? errno : EIO, "standard output", true);
}

void WriteOutputLine(std::string_view cp437_text) {
  // One buffer for every line: a batch run writes tens of thousands.
  static std::string line;
  static const auto glyphs = [] {
    std::array<std::string, 256> table;
    for (int c = 0; c < 256; ++c) AppendUtf8(table[c], kCp437ToUnicode[c]);
    return table;
  }();
  line.clear();
  const char* at = cp437_text.data();
  const char* end = at + cp437_text.size();
  while (at < end) {
    // Printable ASCII is its own glyph.
    const char* run = at;
    while (at < end && *at >= ' ' && *at < 127) ++at;
    line.append(run, at);
    if (at < end) line += glyphs[static_cast<unsigned char>(*at++)];
  }
  line += '\n';
  Put(line);
}

}  // namespace common
