// The systemd units of contrib/, as systemd itself reads them: each loads
// without a complaint, the services stay well inside the hardening target,
// and a DOS path in a command line is written the way systemd can read.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/ship_support.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using ship_testing::OnPath;
using ship_testing::RunWithEnv;
using testing_support::ReadFileBytes;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;

// The units name the programs bare, to be found on systemd's PATH; the check
// of a command needs them installed, so the copies here name the built ones.
std::string WithBuiltPrograms(std::string unit) {
  unit = std::regex_replace(unit, std::regex("^(ExecStart(?:Post)?=)tillkeep ", std::regex::multiline),
                            std::string("$1") + TILLKEEP_PATH + " ");
  unit = std::regex_replace(unit, std::regex("^ExecStart=tillpost$", std::regex::multiline),
                            std::string("ExecStart=") + TILLPOST_PATH);
  return unit;
}

void CopyUnit(const std::string& name, const std::string& as = "") {
  WriteFileBytes(as.empty() ? name : as,
                 WithBuiltPrograms(ReadFileBytes(fs::path(TILLKEEP_CONTRIB_DIR) / name)));
}

RunResult Verify(const std::vector<std::string>& units) {
  std::vector<std::string> args = {"systemd-analyze", "verify", "--man=no"};
  for (const auto& unit : units) args.push_back("./" + unit);
  return RunWithEnv({}, "env", args);
}

class ContribUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("systemd-analyze")) GTEST_SKIP() << "no systemd-analyze";
  }
  ScratchDir dir_;
};

TEST_F(ContribUnitTest, EveryUnitLoadsCleanly) {
  for (const char* unit : {"tillpost.path", "tillpost.service", "tillkeep-maint.service",
                           "tillkeep-maint.timer"})
    CopyUnit(unit);
  // A path unit is verified with the service it starts.
  for (const std::vector<std::string>& units :
       {std::vector<std::string>{"tillpost.path", "tillpost.service"},
        {"tillkeep-maint.timer", "tillkeep-maint.service"}}) {
    SCOPED_TRACE(units.front());
    RunResult run = Verify(units);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(ContribUnitTest, ServicesAreHardenedBelowExposureFour) {
  for (const char* unit : {"tillpost.service", "tillkeep-maint.service"}) {
    SCOPED_TRACE(unit);
    CopyUnit(unit);
    RunResult run = RunWithEnv({}, "systemd-analyze", {"security", "--offline=true", "./" + std::string(unit)});
    std::smatch level;
    ASSERT_TRUE(std::regex_search(run.out, level, std::regex("Overall exposure level for [^:]*: ([0-9.]+)")))
        << run.out << run.err;
    EXPECT_LT(std::stod(level[1]), 4.0) << run.out;
  }
}

// The bulletin after the night, as a sysop turns it on: the line uncommented
// and its directory writable.
TEST_F(ContribUnitTest, TheBulletinAfterTheNightLoadsOnceTurnedOn) {
  std::string unit = ReadFileBytes(fs::path(TILLKEEP_CONTRIB_DIR) / "tillkeep-maint.service");
  ASSERT_NE(unit.find("\n#ExecStartPost=tillkeep --bulletin="), std::string::npos);
  unit = std::regex_replace(unit, std::regex("^#ExecStartPost=", std::regex::multiline), "ExecStartPost=");
  unit = std::regex_replace(unit, std::regex("^ReadWritePaths=.*$", std::regex::multiline),
                            "$& /srv/bbs/ra/txtfiles");
  WriteFileBytes("bulletin.service", WithBuiltPrograms(unit));
  RunResult run = Verify({"bulletin.service"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
}

// systemd resolves backslash escapes inside quotes too: a DOS path needs its
// backslashes doubled, quoted or not.
TEST_F(ContribUnitTest, ADosPathInACommandLineNeedsDoubledBackslashes) {
  struct Case {
    const char* argument;
    bool loads;
  } cases[] = {
      {"'C:\\RA\\'", false},
      {"C:\\\\RA\\\\", true},
      {"'C:\\\\RA\\\\'", true},
  };
  const std::string service = ReadFileBytes(fs::path(TILLKEEP_CONTRIB_DIR) / "tillkeep-maint.service");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    std::string unit = std::regex_replace(service, std::regex("^ExecStart=.*$", std::regex::multiline),
                                          std::string("ExecStart=tillkeep --maint ") + c.argument);
    WriteFileBytes("dos-path.service", WithBuiltPrograms(unit));
    RunResult run = Verify({"dos-path.service"});
    EXPECT_EQ(run.exit_code == 0, c.loads) << run.err;
  }
}

}  // namespace
