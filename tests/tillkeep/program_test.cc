// The built tillkeep on the paths that need no terminal.

#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_support.h"


namespace tillkeep {
namespace {

using testing_support::RunProgram;

TEST(TillkeepProgramTest, UsageTextForAWrongSingleParameter) {
  testing_support::ScratchDir dir;
  const std::string usage =
      "Invalid Usage.\n"
      "USAGE:   TILLKEEP D:\\RA\\ /MAINT\n"
      "   If no parameters are specified, the editor will be run.\n"
      "   To run the maintenance (clean up the files) please\n"
      "   specify the path to CONFIG.RA and then use the /MAINT parameter.\n"
      "\n"
      "Example:   TILLKEEP C:\\RA\\ /MAINT\n";
  for (const char* parameter : {"/MAINT", "C:\\RA\\", "/MONOX", ""}) {
    auto result = RunProgram(TILLKEEP_PATH, {parameter});
    EXPECT_EQ(result.exit_code, 0) << parameter;
    EXPECT_EQ(result.out, usage) << parameter;
    EXPECT_EQ(result.err, "") << parameter;
  }
  // The usage text needs no DEPOSIT.DAT and makes none.
  EXPECT_FALSE(std::filesystem::exists("DEPOSIT.DAT"));
}

TEST(TillkeepProgramTest, BatchRunStoppedEarlyHasNoBanner) {
  testing_support::ScratchDir dir;
  auto result = RunProgram(TILLKEEP_PATH, {"/MONO", "/maint"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "ERROR.  DEPOSIT.CFG not found in current directory!\n");
}

// Out of memory is DOS's heap overflow, reported like any run-time error,
// never an abort: a sorted list of 700,000 accounts under a 96 MB address
// space.
TEST(TillkeepProgramTest, OutOfMemoryIsARuntimeError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit gives";
#endif
  testing_support::ScratchDir dir;
  // Sorted, each of four million accounts costs a key and a record number:
  // more than the limit holds.
  testing_support::WriteFileBytes("DEPOSIT.DAT", "");
  ASSERT_EQ(truncate("DEPOSIT.DAT", off_t{151} * 4'000'000), 0);
  std::string command = std::string("ulimit -v 98304 && exec '") + TILLKEEP_PATH +
                        "' --list --sort=name >/dev/null";
  auto result = RunProgram("/bin/sh", {"-c", command});
  EXPECT_EQ(result.exit_code, 203);
  EXPECT_EQ(result.err, "Runtime error 203: heap overflow\n");
}

}  // namespace
}  // namespace tillkeep

