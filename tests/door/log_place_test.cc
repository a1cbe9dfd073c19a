#include "door/log_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ErrorCodeOf;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;

// A log name is the sysop's only when nobody else can have set it: the door's
// directory changed by the running user alone, and the DEPOSIT.CFG read
// theirs and writable by nobody else. Otherwise the log stays in the door's
// directory. The configuration's status is the one of the file as read.
TEST(LogPlaceTest, ALogOutsideNeedsADirectoryAndAConfigurationOnlyTheRunningUserCouldChange) {
  ScratchDir dir;
  fs::create_directory("logs");
  const std::string outside = fs::absolute("logs/DEPOSIT.LOG").string();
  struct stat config {};
  config.st_uid = geteuid();
  config.st_mode = S_IFREG | 0600;
  struct Case {
    const char* what;
    mode_t directory;
    mode_t config;
    uid_t owner;
    bool outside_allowed;
  } cases[] = {
      {"ours alone", 0755, 0600, geteuid(), true},
      {"a configuration the group may change", 0755, 0620, geteuid(), false},
      {"a configuration of another user", 0755, 0600, geteuid() == 0 ? 65534u : geteuid() + 1, false},
      {"a directory the group may change", 0775, 0600, geteuid(), false},
      {"a directory others may change", 0757, 0600, geteuid(), false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(chmod(".", c.directory), 0);
    config.st_mode = S_IFREG | c.config;
    config.st_uid = c.owner;
    EXPECT_EQ(ErrorCodeOf([&] { door::CheckLogPlace(outside, config); }),
              c.outside_allowed ? 0 : common::kAccessDenied)
        << c.what;
    // Inside the door's directory, spelled in any way, a log is always allowed.
    for (const char* inside : {"DEPOSIT.LOG", "deposit.log", "logs/../DEPOSIT.LOG"})
      EXPECT_EQ(ErrorCodeOf([&] { door::CheckLogPlace(inside, config); }), 0) << c.what << " " << inside;
  }
  ASSERT_EQ(chmod(".", 0700), 0);
}

}  // namespace
