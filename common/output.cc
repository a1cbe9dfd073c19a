#include "common/output.h"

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
  std::string line = Cp437ToUtf8(cp437_text);
  line += '\n';
  Put(line);
}

}  // namespace common
