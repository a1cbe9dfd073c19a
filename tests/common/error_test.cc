#include "common/error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A file name may come from a door's file that another user wrote, or from
// the command line: its report reaches the terminal as glyphs only.
TEST(RuntimeErrorTest, ReportsNoControlByteOfAName) {
  struct Case {
    std::string file, shown;
  } cases[] = {
      {"DEPOSIT.DAT", "DEPOSIT.DAT"},
      {"C:\\LOG\x1b]0;owned\x07.LOG", "C:\\LOG\u2190]0;owned\u2022.LOG"},
      {std::string("A\0B", 3), "A B"},
      {"\x7f\x9b[2J", "\u2302\u00a2[2J"},         // DEL and an 8-bit CSI, as code page 437
      {"R\xc2\x9bX", "R?X"},                       // a C1 control written as UTF-8
      {"/srv/b\xc3\xa9/DEPOSIT.$!\u25a0", "/srv/b\u00e9/DEPOSIT.$!\u25a0"},  // host UTF-8 stays
      {"D\x82POT.LOG", "D\u00e9POT.LOG"},          // a code page 437 name from DEPOSIT.CFG
  };
  for (const Case& c : cases) {
    common::RuntimeError error(common::kAccessDenied, "access denied", c.file);
    EXPECT_EQ(error.Report(), "Runtime error 5: access denied: " + c.shown) << c.shown;
    EXPECT_EQ(error.File(), c.file);
  }
}

}  // namespace
