// The editor's saves beside a door that keeps a file open: past the limit
// nothing is written, the screen says so, and the save question comes again
// with the sysop's changes still in the form.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "console/keys.h"
#include "door/leased_file.h"
#include "editor/account_editor.h"
#include "support/accounts_support.h"
#include "support/event_wait.h"
#include "support/test_support.h"

namespace editor {
namespace {

using namespace std::chrono_literals;
using console::keys::kBackspace;
using console::keys::kF10;
using console::keys::kUp;

// A headless terminal that shows the test each frame as it is presented.
class WatchedTerminal : public console::HeadlessTerminal {
 public:
  void Present(const console::Screen& screen) override {
    HeadlessTerminal::Present(screen);
    if (on_present) on_present(screen);
  }
  std::function<void(const console::Screen&)> on_present;
};

bool Shows(const console::Screen& screen, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (screen.RowText(row).find(text) != std::string::npos) return true;
  return false;
}

// How many presented frames show `text` on some row.
int FramesShowing(const console::HeadlessTerminal& term, const std::string& text) {
  int frames = 0;
  for (const console::Screen& frame : term.Frames()) frames += Shows(frame, text) ? 1 : 0;
  return frames;
}

class HeldOpenTest : public ::testing::Test, public accounts_testing::ScreenTest {
 protected:
  HeldOpenTest() { door::SetCloseWaitTimingForTesting({.notice_after = 50ms, .give_up_after = 300ms}); }
  ~HeldOpenTest() override { door::SetCloseWaitTimingForTesting({}); }
};

// Allow Rob of Mary Smithers set to 0, then Y: the door has DEPOSIT.DAT open
// past the limit, so the question comes again; the second Y waits until the
// door has closed the file and saves.
TEST_F(HeldOpenTest, EditSaveAsksAgainAndSavesOnceTheDoorHasClosedTheFile) {
  std::vector<door::AccountRecord> accounts = accounts_testing::WriteSampleBoard();
  int door_fd = open("DEPOSIT.DAT", O_RDWR | O_CLOEXEC);
  ASSERT_GE(door_fd, 0);
  const std::string not_saved = "Not saved: another program still has DEPOSIT.DAT open.";
  WatchedTerminal watched;
  console::Console watched_con{watched};
  watched.Type({"mary\r", "y", kUp, kBackspace, "0", kF10, "y", "y"});
  // Once the question comes again, the second save waits with no limit that
  // a slow machine could reach, and says so at its first try...
  bool asked_again = false;
  watched.OnWait([&] {
    if (asked_again || watched.Frames().empty() || !Shows(watched.Frames().back(), not_saved)) return;
    asked_again = true;
    door::SetCloseWaitTimingForTesting({.notice_after = 0ms, .give_up_after = testing_support::kHangGuard});
  });
  // ... which is when the door closes the file.
  watched.on_present = [&](const console::Screen& screen) {
    if (asked_again && door_fd >= 0 && Shows(screen, door::CloseWaitMessage("DEPOSIT.DAT"))) {
      close(door_fd);
      door_fd = -1;
    }
  };
  AccountEditor(watched_con, true);
  if (door_fd >= 0) close(door_fd);
  EXPECT_EQ(watched.KeysLeft(), 0u);
  EXPECT_TRUE(asked_again);
  EXPECT_EQ(door_fd, -1) << "the second save did not wait for the door";
  EXPECT_GE(FramesShowing(watched, not_saved), 1);
  EXPECT_GE(FramesShowing(watched, door::CloseWaitMessage("DEPOSIT.DAT")), 1);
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
