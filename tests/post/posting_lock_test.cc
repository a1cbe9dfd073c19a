// tillpost and the writer lock: a run waits for another writer, saying so
// once on its console, and changes nothing until it has the lock.

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "door/account.h"
#include "door/writer_lock.h"
#include "support/accounts_support.h"
#include "support/child_program.h"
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
  testing_support::ChildProgram run(TILLPOST_PATH);
  // It says that it waits, and has changed nothing yet.
  ASSERT_TRUE(run.WaitForOutput(door::kLockWaitMessage)) << run.Output();
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), before);
  EXPECT_EQ(ReadFileBytes("THEBANK.EXT"), "Ann:2\r\n");
  holder.reset();
  const testing_support::RunResult result = run.Finish();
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
