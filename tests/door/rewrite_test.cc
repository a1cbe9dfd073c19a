#include "door/rewrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/test_support.h"

namespace {

using namespace std::chrono_literals;
using testing_support::RawRecord;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;
using Record = RawRecord<4>;

// A program that opens the file for writing and, once its open is through,
// writes four bytes at the start and closes it: the door making its change.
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

// Polls the kernel's answer until it comes or a bound that only a hang
// reaches.
bool BreaksSoon(const door::Lease& lease) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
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

door::LockTiming Generous() { return {.notice_after = 0ms, .give_up_after = 30s}; }

// The names are traded back only when a writer waits on the old file and
// none on the new one; a new file that could not be leased is kept.
TEST(RewriteTest, TheOldFileComesBackOnlyForAWriterWaitingOnIt) {
  struct Case {
    bool old_broken, new_leased, new_broken, keep;
  };
  for (const Case& c : {Case{false, true, false, true}, Case{true, true, false, false},
                        Case{true, true, true, true}, Case{true, false, false, true}}) {
    testing_support::ScratchDir dir;
    WriteFileBytes("OLD", "old!");
    WriteFileBytes("NEW", "new!");
    const int old_fd = open("OLD", O_RDONLY | O_CLOEXEC);
    const int new_fd = open("NEW", O_RDONLY | O_CLOEXEC);
    door::Lease old_lease = door::Lease::TryTake(old_fd, door::Hold::kRewrite);
    door::Lease new_lease = c.new_leased ? door::Lease::TryTake(new_fd, door::Hold::kRewrite) : door::Lease();
    ASSERT_TRUE(old_lease.Held());
    std::vector<std::unique_ptr<DoorProgram>> doors;
    if (c.old_broken) {
      doors.push_back(std::make_unique<DoorProgram>("OLD", "door"));
      ASSERT_TRUE(BreaksSoon(old_lease));
    }
    if (c.new_broken) {
      doors.push_back(std::make_unique<DoorProgram>("NEW", "door"));
      ASSERT_TRUE(BreaksSoon(new_lease));
    }
    EXPECT_EQ(door::KeepReplacement(old_lease, new_lease, std::chrono::steady_clock::now()), c.keep)
        << c.old_broken << c.new_leased << c.new_broken;
    old_lease.Release();
    new_lease.Release();
    doors.clear();
    close(old_fd);
    close(new_fd);
  }
}

// A door that has the file open for writing is waited for, with the message
// once; the rewrite then works on the file as the door left it. The door
// writes and closes when the rewrite says it waits.
TEST(RewriteTest, WaitsForAWriterToCloseTheFile) {
  testing_support::ScratchDir dir;
  WriteFileBytes("DEPOSIT.MSG", "aaaaxxxxbbbb");
  int door_fd = open("DEPOSIT.MSG", O_RDWR | O_CLOEXEC);
  std::vector<std::string> notices;
  door::CloseWait wait("DEPOSIT.MSG", [&](std::string_view m) {
    notices.emplace_back(m);
    if (pwrite(door_fd, "cccc", 4, 12) != 4) ADD_FAILURE() << "the door's write";
    close(door_fd);
  }, Generous());
  int tries = 0;
  door::ReplaceAlone<Record>("DEPOSIT.MSG", "DEPOSIT.TMP", wait, [&](auto& from, auto& to, const door::Lease&) {
    ++tries;
    return CopyKeeping(from, to);
  });
  EXPECT_EQ(ReadFileBytes("DEPOSIT.MSG"), "aaaabbbbcccc");
  EXPECT_EQ(tries, 1);
  EXPECT_EQ(notices, std::vector<std::string>{door::CloseWaitMessage("DEPOSIT.MSG")});
}

// Readers are never in the way: one that has the file open from before the
// rewrite and one that opens it during the copy are not waited for and
// break nothing, and the first still reads the old file whole after the
// rename.
TEST(RewriteTest, ReadersAreNeitherWaitedForNorInTheWay) {
  testing_support::ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", "aaaaxxxxbbbb");
  const int reader = open("DEPOSIT.DAT", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::vector<std::string> notices;
  door::CloseWait wait("DEPOSIT.DAT", [&](std::string_view m) { notices.emplace_back(m); }, Generous());
  int tries = 0;
  door::ReplaceAlone<Record>("DEPOSIT.DAT", "DEPOSIT.TMP", wait, [&](auto& from, auto& to, const door::Lease& lease) {
    ++tries;
    const int during = open("DEPOSIT.DAT", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(during, 0);
    close(during);
    EXPECT_FALSE(lease.Broken());
    return CopyKeeping(from, to);
  });
  EXPECT_EQ(tries, 1);
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), "aaaabbbb");
  char old[13] = {};
  EXPECT_EQ(pread(reader, old, 12, 0), 12);
  EXPECT_STREQ(old, "aaaaxxxxbbbb");
  close(reader);
}

// A writer that begins to open the file while it is being copied makes the
// copy start again once the writer has made its change and closed the file:
// the change is in the new file, and the writer never had the replaced one.
TEST(RewriteTest, AWriterThatOpensMeanwhileIsLetInAndTheCopyDoneAgain) {
  testing_support::ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", "aaaaxxxxbbbb");
  door::CloseWait wait("DEPOSIT.DAT", nullptr, Generous());
  int tries = 0;
  std::unique_ptr<DoorProgram> door_program;
  door::ReplaceAlone<Record>("DEPOSIT.DAT", "DEPOSIT.TMP", wait, [&](auto& from, auto& to, const door::Lease& lease) {
    if (++tries == 1) {
      door_program = std::make_unique<DoorProgram>("DEPOSIT.DAT", "dddd");
      EXPECT_TRUE(BreaksSoon(lease));
    }
    return CopyKeeping(from, to);
  });
  door_program.reset();
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), "ddddbbbb");
  EXPECT_FALSE(std::filesystem::exists("DEPOSIT.TMP"));
}

// Every attempt of one rewrite counts against its one limit: a writer that
// comes back at every attempt ends the rewrite with a sharing violation
// naming the file, and nothing of the rewrite is left (the writer's changes
// are).
TEST(RewriteTest, AWriterThatComesBackEveryTimeEndsTheRewriteAtTheLimit) {
  testing_support::ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", "aaaaxxxxbbbb");
  door::CloseWait wait("DEPOSIT.DAT", nullptr, {.notice_after = 1s, .give_up_after = 200ms});
  int tries = 0;
  // Each writer waits in its open until the attempt it broke lets go.
  std::vector<std::unique_ptr<DoorProgram>> doors;
  try {
    door::ReplaceAlone<Record>("DEPOSIT.DAT", "DEPOSIT.TMP", wait, [&](auto& from, auto& to, const door::Lease& lease) {
      ++tries;
      doors.push_back(std::make_unique<DoorProgram>("DEPOSIT.DAT", "aaaa"));
      EXPECT_TRUE(BreaksSoon(lease));
      return CopyKeeping(from, to);
    });
    ADD_FAILURE() << "the rewrite went through";
  } catch (const common::RuntimeError& error) {
    EXPECT_EQ(error.Report(), "Runtime error 32: sharing violation: DEPOSIT.DAT");
  }
  doors.clear();
  EXPECT_GE(tries, 1);
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), "aaaaxxxxbbbb");
  EXPECT_FALSE(std::filesystem::exists("DEPOSIT.TMP"));
}

// A copy that opened the file it rewrites a second time would wait on its own
// lease: the open is refused at once, and the rewrite stops with the file as
// it was.
TEST(RewriteTest, ACopyThatOpensTheFileAgainIsStoppedAtOnce) {
  testing_support::ScratchDir dir;
  WriteFileBytes("DEPOSIT.DAT", "aaaaxxxxbbbb");
  door::CloseWait wait("DEPOSIT.DAT", nullptr, Generous());
  EXPECT_EQ(testing_support::ErrorCodeOf([&] {
              door::ReplaceAlone<Record>("DEPOSIT.DAT", "DEPOSIT.TMP", wait,
                                         [&](auto& from, auto& to, const door::Lease&) {
                                           common::RecordFile<Record>::Open("DEPOSIT.DAT").Close();
                                           return CopyKeeping(from, to);
                                         });
            }),
            common::kInternalError);
  EXPECT_EQ(ReadFileBytes("DEPOSIT.DAT"), "aaaaxxxxbbbb");
  EXPECT_FALSE(std::filesystem::exists("DEPOSIT.TMP"));
}

}  // namespace
