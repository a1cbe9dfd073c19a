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

// A log name is the sysop's when only the running user (or root) can have
// written DEPOSIT.CFG; a name that another user may have set keeps the log in
// the door's directory.
TEST(LogPlaceTest, ALogOutsideNeedsAConfigurationOnlyTheRunningUserCouldWrite) {
  ScratchDir dir;
  fs::create_directory("logs");
  const std::string outside = fs::absolute("logs/DEPOSIT.LOG").string();
  WriteFileBytes("DEPOSIT.CFG", std::string(304, '\0'));
  ASSERT_EQ(chmod("DEPOSIT.CFG", 0600), 0);
  EXPECT_EQ(ErrorCodeOf([&] { door::CheckLogPlace(outside); }), 0);
  EXPECT_EQ(ErrorCodeOf([] { door::CheckLogPlace("DEPOSIT.LOG"); }), 0);

  ASSERT_EQ(chmod("DEPOSIT.CFG", 0620), 0);  // the group may change it
  EXPECT_EQ(ErrorCodeOf([&] { door::CheckLogPlace(outside); }), common::kAccessDenied);
  EXPECT_EQ(ErrorCodeOf([] { door::CheckLogPlace("deposit.log"); }), 0);
  EXPECT_EQ(ErrorCodeOf([] { door::CheckLogPlace("logs/../DEPOSIT.LOG"); }), 0);

  if (geteuid() != 0) return;
  ASSERT_EQ(chmod("DEPOSIT.CFG", 0600), 0);
  ASSERT_EQ(chown("DEPOSIT.CFG", 65534, 65534), 0);  // another user's
  EXPECT_EQ(ErrorCodeOf([&] { door::CheckLogPlace(outside); }), common::kAccessDenied);
  EXPECT_EQ(ErrorCodeOf([] { door::CheckLogPlace("DEPOSIT.LOG"); }), 0);
}

}  // namespace
