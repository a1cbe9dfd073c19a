// The editor's writes under the writer lock: the wait shown on the screen,
// and saves made on DEPOSIT.DAT as it stands, whatever another program did to
// it while the sysop was typing.

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "door/account.h"
#include "door/writer_lock.h"
#include "console/keys.h"
#include "support/accounts_support.h"
#include "editor/account_editor.h"
#include "editor/delete_account.h"
#include "support/other_writer.h"
#include "support/test_support.h"

namespace editor {
namespace {

using door::AccountRecord;
using console::keys::kBackspace;
using console::keys::kF10;
using accounts_testing::BytesOf;
using accounts_testing::DoorAccount;
using accounts_testing::ReadAccounts;
using accounts_testing::WriteAccounts;

// A headless terminal that lets another program act just before the sysop
// presses F10 for the first time, or when a frame is presented.
class MeanwhileTerminal : public console::HeadlessTerminal {
 public:
  console::KeyCode ReadKey() override {
    console::KeyCode key = HeadlessTerminal::ReadKey();
    if (key == kF10 && meanwhile) std::exchange(meanwhile, nullptr)();
    return key;
  }
  void Present(const console::Screen& screen) override {
    HeadlessTerminal::Present(screen);
    if (on_present) on_present(screen);
  }
  std::function<void()> meanwhile;
  std::function<void(const console::Screen&)> on_present;
};

class WriterLockScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    accounts_ = accounts_testing::WriteSampleBoard();
  }
  void Erase(int n) {
    for (int i = 0; i < n; ++i) term.Press(kBackspace);
  }
  std::string Row(int row) const { return accounts_testing::ScreenTest::Row(con.screen(), row); }

  testing_support::ScratchDir dir;
  MeanwhileTerminal term;
  console::Console con{term};
  std::vector<door::AccountRecord> accounts_;
};

TEST_F(WriterLockScreensTest, DeleteWaitsForAnotherWriterAndSaysSo) {
  auto holder = std::make_unique<testing_support::OtherWriter>();
  // The other writer finishes once the screen says that Delete waits for it.
  term.on_present = [&](const console::Screen& screen) {
    if (holder && accounts_testing::ScreenTest::Row(screen, 4) == door::kLockWaitMessage) holder.reset();
  };
  term.Type("john\ry");
  DeleteAccount(con);
  EXPECT_FALSE(holder) << "Delete did not say that it waits";
  EXPECT_EQ(Row(3), "Match found: John Smith.  Delete this account? (Y,N,Quit): y");
  EXPECT_EQ(Row(4), "Waiting for another program to finish with DEPOSIT.DAT...");
  EXPECT_EQ(Row(6), "Deleted.");
  EXPECT_EQ(BytesOf(ReadAccounts()), BytesOf({accounts_[1], accounts_[2]}));
}

// The sysop raises John Smith's balance from 120 to 200 while a posting run
// adds 30: both changes stand.
TEST_F(WriterLockScreensTest, EditKeepsAPostingMadeWhileTheSysopTyped) {
  term.Type({"john\r", "y"});
  Erase(3);
  term.Type({"200", kF10, "y"});
  term.meanwhile = [&] {
    accounts_[0].TimeBalance.Set(150);
    WriteAccounts(accounts_);
  };
  AccountEditor(con, true);
  auto records = ReadAccounts();
  ASSERT_EQ(records.size(), 3u);
  door::AccountRecord expected = accounts_[0];
  expected.TimeBalance.Set(230);
  EXPECT_EQ(BytesOf(records[0]), BytesOf(expected));
}

// While the sysop fills in the new account's form, the maintenance run
// rewrites the file: Mary Smithers goes, so the new account moves up one.
TEST_F(WriterLockScreensTest, CreateSavesTheNewAccountWhereTheRewritePutIt) {
  term.Type({"new one\r"});
  Erase(1);
  term.Type({"30", kF10});
  term.meanwhile = [&] {
    auto records = ReadAccounts();
    WriteAccounts({records[0], records[2], records[3]});
  };
  AccountEditor(con, false);
  auto records = ReadAccounts();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].Name.Get(), "New One");
  EXPECT_EQ(records[2].TimeBalance.Get(), 30);
}

// ... or drops the new account itself, which holds nothing yet: the save
// appends it again.
TEST_F(WriterLockScreensTest, CreateSavesANewAccountThatWasDroppedMeanwhile) {
  term.Type({"new one\r"});
  Erase(1);
  term.Type({"30", kF10});
  term.meanwhile = [&] { WriteAccounts(accounts_); };
  AccountEditor(con, false);
  auto records = ReadAccounts();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(BytesOf(std::vector(records.begin(), records.begin() + 3)), BytesOf(accounts_));
  EXPECT_EQ(records[3].Name.Get(), "New One");
  EXPECT_EQ(records[3].TimeBalance.Get(), 30);
}

}  // namespace
}  // namespace editor
