// tillpost and the writer lock: a run waits for another writer, saying so
// once on its console, and changes nothing until it has the lock.

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "door/account.h"
#include "door/writer_lock.h"
#include "support/accounts_support.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

std::string Account(const std::string& name, int minutes) {
  return accounts_testing::BytesOf(accounts_testing::DoorAccount(name, minutes));
}

TEST(PostingLockTest, WaitsForAnotherWriterAndSaysSoOnce) {
  testing_support::ScratchDir dir;
  const std::string before = Account("Ann", 1);
  WriteFileBytes("DEPOSIT.DAT", before);
  WriteFileBytes("THEBANK.EXT", "Ann:2\r\n");
  auto holder = std::make_unique<door::WriterLock>();
  testing_support::RunResult result;
  std::thread run([&] { result = testing_support::RunProgram(TILLPOST_PATH); });
  // Still waiting after more than a second: nothing has changed yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), before);
  EXPECT_EQ(ReadFileBytes("THEBANK.EXT"), "Ann:2\r\n");
  holder.reset();
  run.join();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "Waiting for another program to finish with DEPOSIT.DAT...\n"
            "Searching bank files for Ann\n"
            "  2 minute(s) added to Ann's account.\n"
            "Done!\n");
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), Account("Ann", 3));
  EXPECT_FALSE(std::filesystem::exists("THEBANK.EXT"));
}

}  // namespace
