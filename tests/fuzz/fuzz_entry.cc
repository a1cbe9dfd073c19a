// The libFuzzer entry of one harness, named at build time; every run starts in
// a scratch directory of its own.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::string scratch = "/tmp/tillkeep-fuzz-XXXXXX";
  static const fuzz::Harness* harness = [] {
    if (mkdtemp(scratch.data()) == nullptr || chdir(scratch.c_str()) != 0) std::abort();
    // A timed run ends through exit(); a crash leaves the directory to look at.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch, ignored);
    });
    return fuzz::HarnessNamed(TILLKEEP_FUZZ_HARNESS);
  }();
  try {
    harness->run(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const fuzz::RuleBroken& broken) {
    std::fprintf(stderr, "rule broken: %s\n", broken.what());
    std::abort();
  }
  return 0;
}
