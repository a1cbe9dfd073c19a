#include "common/output.h"

#include <array>
#include <cerrno>
#include <cstdio>

#include <unistd.h>

#include "common/cp437.h"
#include "common/error.h"

namespace common {

namespace {

// A batch run writes tens of thousands of lines: into a file or a pipe they
// go in large writes. A terminal keeps its line buffering and sees each line
// at once.
constexpr std::size_t kOutputBuffer = 256 * 1024;

void Prepare() {
  static const bool prepared = [] {
    // The C library takes the size only with a buffer of the caller's.
    static char buffer[kOutputBuffer];
    if (!isatty(fileno(stdout))) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    return true;
  }();
  (void)prepared;
}

void Put(const std::string& bytes) {
  Prepare();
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
  Prepare();
  errno = 0;
  if (std::fflush(stdout) != 0) ThrowSystemError(errno != 0 ? errno : EIO, "standard output", true);
}

void WriteOutputLine(std::string_view cp437_text) {
  // One buffer for every line: a batch run writes tens of thousands.
  static std::string line;
  line.clear();
  AppendCp437AsUtf8(line, cp437_text);
  line += '\n';
  Put(line);
}

void WriteOutputUtf8Line(std::string_view utf8_text) {
  std::string line(utf8_text);
  line += '\n';
  Put(line);
}

}  // namespace common
