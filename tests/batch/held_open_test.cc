// The maintenance run beside a door that keeps one of its files open: each
// pass waits for the door to close its file, says so once, and past the
// limit stops with that file as it was; the passes before it are done.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "batch/batch_maintenance.h"
#include "common/error.h"
#include "door/message_history.h"
#include "door/leased_file.h"
#include "support/accounts_support.h"
#include "support/board_support.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

std::string Bytes(const void* data, std::size_t size) { return std::string(static_cast<const char*>(data), size); }

// Ann is a user with minutes; Gone is no user, so the account pass drops it.
// One message is marked for removal; the history is empty.
void WriteBoard() {
  testing_support::WriteBoardFiles({"Ann"});
  accounts_testing::WriteAccounts(
      {accounts_testing::DoorAccount("Ann", 5), accounts_testing::DoorAccount("Gone", 5)});
  door::MessageRecord message{};
  message.DeletedFlag = 1;
  WriteFileBytes("DEPOSIT.MSG", Bytes(&message, sizeof message));
  WriteFileBytes("BANKBOOK.DAT", "");
}

TEST(HeldOpenTest, APassWhoseFileTheDoorKeepsOpenStopsWithThatFileAsItWas) {
  // The door keeps its file open throughout: the notice comes at the first
  // try that finds it open, well before the stop at the limit.
  door::SetCloseWaitTimingForTesting({.notice_after = 0ms, .give_up_after = 1s});
  for (const char* held : {"DEPOSIT.DAT", "DEPOSIT.MSG", "BANKBOOK.DAT"}) {
    testing_support::ScratchDir dir;
    WriteBoard();
    const std::string before = ReadFileBytes(held);
    const int door_fd = open(held, O_RDWR | O_CLOEXEC);
    ASSERT_GE(door_fd, 0);
    ::testing::internal::CaptureStdout();
    int code = 0;
    std::string file;
    try {
      batch::BatchMaintenance(".");
    } catch (const common::RuntimeError& error) {
      code = error.Code();
      file = error.File();
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    close(door_fd);
    EXPECT_EQ(code, common::kSharingViolation) << held;
    EXPECT_EQ(file, held);
    EXPECT_NE(out.find(door::CloseWaitMessage(held) + "\n"), std::string::npos) << out;
    EXPECT_EQ(ReadFileBytes(held), before) << held;
    // The account pass, when it was not the one held, has dropped Gone.
    const bool accounts_done = std::string(held) != "DEPOSIT.DAT";
    EXPECT_EQ(accounts_testing::ReadAccounts().size(), accounts_done ? 1u : 2u) << held;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      EXPECT_EQ(entry.path().filename().string().find("$"), std::string::npos) << entry.path();
  }
  door::SetCloseWaitTimingForTesting({});
}

}  // namespace
