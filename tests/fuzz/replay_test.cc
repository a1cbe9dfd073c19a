// Every harness over its seed corpus, in every build: the corpus is a
// regression test of the rules the harnesses check.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fuzz/harness.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

class ReplayTest : public testing::TestWithParam<fuzz::Harness> {};

TEST_P(ReplayTest, TheSeedCorpusKeepsEveryRule) {
  const fuzz::Harness& harness = GetParam();
  const fs::path corpus = fs::path(TILLKEEP_FUZZ_CORPUS) / std::string(harness.name);
  // Checked first because directory_iterator throws on a missing directory, which would hide the
  // path that was looked for.
  ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
  int inputs = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    const std::string input = testing_support::ReadFileBytes(entry.path());
    // Made anew for each input, so files left by one run cannot change the outcome of the next.
    testing_support::ScratchDir dir;
    try {
      harness.run(input);
    } catch (const fuzz::RuleBroken& broken) {
      // Recorded without stopping the loop, so one run names every input that breaks a rule.
      ADD_FAILURE() << entry.path().filename() << ": " << broken.what();
    }
    ++inputs;
  }
  // Without this, an empty corpus directory would pass having checked nothing.
  EXPECT_GT(inputs, 0);
}

INSTANTIATE_TEST_SUITE_P(Harnesses, ReplayTest, testing::ValuesIn(fuzz::Harnesses().begin(), fuzz::Harnesses().end()),
                         [](const testing::TestParamInfo<fuzz::Harness>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
