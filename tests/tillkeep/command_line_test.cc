#include "tillkeep/command_line.h"

#include <gtest/gtest.h>

namespace tillkeep {
namespace {

TEST(DecideStartTest, CommandLineTable) {
  struct Case {
    std::vector<std::string> parameters;
    StartMode mode;
  } cases[] = {
      {{}, StartMode::kEditor},
      {{"/MONO"}, StartMode::kEditorMono},
      {{"/mono"}, StartMode::kEditorMono},
      {{"  /Mono "}, StartMode::kEditorMono},
      {{"/MAINT"}, StartMode::kUsage},
      {{"C:\\RA\\"}, StartMode::kUsage},
      {{""}, StartMode::kUsage},
      {{"C:\\RA\\", "/MAINT"}, StartMode::kBatch},
      {{"C:\\RA\\", "/maint "}, StartMode::kBatch},
      {{"/MONO", "/MAINT"}, StartMode::kBatch},
      {{"C:\\RA\\", "/mono"}, StartMode::kEditor},
      {{"C:\\RA\\", "/MAINT", "x"}, StartMode::kEditor},
      {{"/MONO", "/MONO", "/MONO"}, StartMode::kEditor},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& p : c.parameters) shown += "«" + p + "» ";
    EXPECT_EQ(DecideStart(c.parameters), c.mode) << shown;
  }
}

TEST(UsageTextTest, HasItsSevenLines) { EXPECT_EQ(UsageLines().size(), 7u); }

}  // namespace
}  // namespace tillkeep
