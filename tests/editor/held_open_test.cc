// The editor's saves beside a door that keeps a file open: past the limit
// nothing is written, the screen says so, and the save question comes again
// with the sysop's changes still in the form.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "console/keys.h"
#include "door/leased_file.h"
#include "editor/account_editor.h"
#include "support/accounts_support.h"
#include "support/test_support.h"

namespace editor {
namespace {

using namespace std::chrono_literals;
using console::keys::kBackspace;
using console::keys::kF10;
using console::keys::kUp;

class HeldOpenTest : public ::testing::Test, public accounts_testing::ScreenTest {
 protected:
  HeldOpenTest() { door::SetCloseWaitTimingForTesting({.notice_after = 50ms, .give_up_after = 300ms}); }
  ~HeldOpenTest() override { door::SetCloseWaitTimingForTesting({}); }

  // How many presented frames show `text` on some row.
  int FramesShowing(const std::string& text) const {
    int frames = 0;
    for (const console::Screen& frame : term.Frames())
      for (int row = 1; row <= 25; ++row)
        if (frame.RowText(row).find(text) != std::string::npos) {
          ++frames;
          break;
        }
    return frames;
  }
};

// Allow Rob of Mary Smithers set to 0, then Y: the door has DEPOSIT.DAT open
// past the limit, so the question comes again; the second Y waits until the
// door has closed the file and saves.
TEST_F(HeldOpenTest, EditSaveAsksAgainAndSavesOnceTheDoorHasClosedTheFile) {
  std::vector<door::AccountRecord> accounts = accounts_testing::WriteSampleBoard();
  const int door_fd = open("DEPOSIT.DAT", O_RDWR | O_CLOEXEC);
  ASSERT_GE(door_fd, 0);
  term.Type({"mary\r", "y", kUp, kBackspace, "0", kF10, "y", "y"});
  std::thread door_program([door_fd] {
    std::this_thread::sleep_for(450ms);
    close(door_fd);
  });
  AccountEditor(con, true);
  door_program.join();
  EXPECT_EQ(term.KeysLeft(), 0u);
  EXPECT_GE(FramesShowing("Not saved: another program still has DEPOSIT.DAT open."), 1);
  EXPECT_GE(FramesShowing(door::CloseWaitMessage("DEPOSIT.DAT")), 1);
  accounts[1].AllowRob = 0;
  EXPECT_EQ(accounts_testing::BytesOf(accounts_testing::ReadAccounts()), accounts_testing::BytesOf(accounts));
}

// N at the question asked again writes nothing.
TEST_F(HeldOpenTest, NAtTheQuestionAskedAgainWritesNothing) {
  const std::vector<door::AccountRecord> accounts = accounts_testing::WriteSampleBoard();
  const int door_fd = open("DEPOSIT.DAT", O_RDWR | O_CLOEXEC);
  ASSERT_GE(door_fd, 0);
  term.Type({"mary\r", "y", kUp, kBackspace, "0", kF10, "y", "n"});
  AccountEditor(con, true);
  close(door_fd);
  EXPECT_EQ(term.KeysLeft(), 0u);
  EXPECT_EQ(accounts_testing::BytesOf(accounts_testing::ReadAccounts()), accounts_testing::BytesOf(accounts));
}

}  // namespace
}  // namespace editor
