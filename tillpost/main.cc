// tillpost: credits the minutes of THEBANK.EXT to the accounts of DEPOSIT.DAT.

#include <cstdio>

#include "common/error.h"
#include "common/output.h"

int main() {
  try {
    common::WriteOutputLine("tillpost: not built yet");
    common::FlushOutput();
    return 0;
  } catch (const common::RuntimeError& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", error.Report().c_str());
    return error.Code();
  }
}
