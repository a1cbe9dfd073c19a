#include "door/lone_replacement.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using testing_support::RawRecord;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;
using Record = RawRecord<4>;

// A program that opens the file and, once its open is through, writes four
// bytes at the start and closes it: the door making its change.
class DoorProgram {
 public:
  DoorProgram(const char* path, std::string change)
      : thread_([path, change = std::move(change)] {
          const int fd = open(path, O_RDWR | O_CLOEXEC);
          if (fd < 0) return;
          if (pwrite(fd, change.data(), change.size(), 0) != static_cast<ssize_t>(change.size())) {
            // The test's comparison shows it.
          }
          close(fd);
        }) {}
  ~DoorProgram() { thread_.join(); }

 private:
  std::thread thread_;
};

bool BreaksWithin(const door::WriteLease& lease, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!lease.Broken() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  return lease.Broken();
}

// Drops the records that start with "x".
bool CopyKeeping(common::RecordFile<Record>& from, common::ReplacementFile<Record>& to) {
  Record record;
  for (std::int32_t n = 0, count = from.Count(); n < count; ++n) {
    from.Read(record);
    if (record[0] != 'x') to.Write(record);
  }
  return true;
}

// The names are traded back only when a door waits on the old file and none
// on the new one; a new file that could not be leased is kept.
TEST(LoneReplacementTest, TheOldFileComesBackOnlyForADoorWaitingOnIt) {
  struct Case {
    bool old_broken, new_leased, new_broken, keep;
  };
  for (const Case& c : {Case{false, true, false, true}, Case{true, true, false, false},
                        Case{true, true, true, true}, Case{true, false, false, true}}) {
    testing_support::ScratchDir dir;
    WriteFileBytes("OLD", "old!");
    WriteFileBytes("NEW", "new!");
    const int old_fd = open("OLD", O_RDWR | O_CLOEXEC);
    const int new_fd = open("NEW", O_RDWR | O_CLOEXEC);
    door::WriteLease old_lease = door::WriteLease::TryTake(old_fd);
    door::WriteLease new_lease = c.new_leased ? door::WriteLease::TryTake(new_fd) : door::WriteLease();
    ASSERT_TRUE(old_lease.Held());
    std::vector<std::unique_ptr<DoorProgram>> doors;
    if (c.old_broken) {
      doors.push_back(std::make_unique<DoorProgram>("OLD", "door"));
      ASSERT_TRUE(BreaksWithin(old_lease, 2s));
    }
    if (c.new_broken) {
      doors.push_back(std::make_unique<DoorProgram>("NEW", "door"));
      ASSERT_TRUE(BreaksWithin(new_lease, 2s));
    }
    EXPECT_EQ(door::KeepReplacement(old_lease, new_lease), c.keep)
        << c.old_broken << c.new_leased << c.new_broken;
    old_lease.Release();
    new_lease.Release();
    doors.clear();
    close(old_fd);
    close(new_fd);
  }
}

// A door that has the file open is waited for, with the message once; the
// rewrite then works on the file as the door left it.
TEST(LoneReplacementTest, WaitsForTheDoorToCloseTheFile) {
  testing_support::ScratchDir dir;
  WriteFileBytes("DEPOSIT.MSG", "aaaaxxxxbbbb");
  int door_fd = open("DEPOSIT.MSG", O_RDWR | O_CLOEXEC);
  std::thread door_program([&] {
    std::this_thread::sleep_for(300ms);
    if (pwrite(door_fd, "cccc", 4, 12) != 4) return;
    close(door_fd);
  });
  std::vector<std::string> notices;
  door::CloseWait wait("DEPOSIT.MSG", [&](std::string_view m) { notices.emplace_back(m); },
                       {.notice_after = 100ms, .give_up_after = 5s});
  int tries = 0;
  door::ReplaceAlone<Record>("DEPOSIT.MSG", "DEPOSIT.TMP", wait, [&](auto& from, auto& to, const door::WriteLease&) {
    ++tries;
    return CopyKeeping(from, to);
  });
  door_program.join();
  EXPECT_EQ(ReadFileBytes("DEPOSIT.MSG"), "aaaabbbbcccc");
  EXPECT_EQ(tries, 1);
  EXPECT_EQ(notices, std::vector<std::string>{door::CloseWaitMessage("DEPOSIT.MSG")});
}

// A door that begins to open the file while it is being copied makes the
// copy start again once the door has made its change and closed the file:
// the change is in the new file, and the door never had the replaced one.
TEST(LoneReplacementTest, ADoorThatOpensMeanwhileIsLetInAndTheCopyDoneAgain) {
  testing_support::ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", "aaaaxxxxbbbb");
  door::CloseWait wait("DEPOSIT.DAT", nullptr, {.notice_after = 1s, .give_up_after = 5s});
  int tries = 0;
  std::unique_ptr<DoorProgram> door_program;
  door::ReplaceAlone<Record>("DEPOSIT.DAT", "DEPOSIT.TMP", wait, [&](auto& from, auto& to, const door::WriteLease& lease) {
    if (++tries == 1) {
      door_program = std::make_unique<DoorProgram>("DEPOSIT.DAT", "dddd");
      EXPECT_TRUE(BreaksWithin(lease, 2s));
    }
    return CopyKeeping(from, to);
  });
  door_program.reset();
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), "ddddbbbb");
  EXPECT_FALSE(std::filesystem::exists("DEPOSIT.TMP"));
}

}  // namespace
