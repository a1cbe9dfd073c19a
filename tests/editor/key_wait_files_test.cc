// While a screen waits for the sysop (a key, or a pause after a message) it
// holds none of the door's files open: a descriptor held across a key would
// make the door, tillpost and the nightly run wait for it.


#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/text.h"
#include "console/keys.h"
#include "door/account.h"
#include "editor/account_editor.h"
#include "editor/config_editor.h"
#include "editor/delete_account.h"
#include "editor/limits_editor.h"
#include "editor/list_accounts.h"
#include "support/accounts_support.h"

namespace editor {
namespace {

namespace keys = console::keys;
namespace fs = std::filesystem;

// The descriptors of this process that name one of the door's files
// (DEPOSIT.*, in any case) in the current directory.
int OpenDoorFiles() {
  const fs::path here = fs::current_path();
  int open = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (error || target.parent_path() != here) continue;
    if (common::UpperText(target.filename().string()).starts_with("DEPOSIT.")) ++open;
  }
  return open;
}

struct Case {
  const char* name;
  std::function<void(console::Console&)> screen;
  std::vector<console::ScriptStep> keys;
};

TEST(KeyWaitFilesTest, NoScreenHoldsADoorFileWhileItWaits) {
  const Case cases[] = {
      {"Edit: the name, the questions, the form, the save",
       [](console::Console& con) { AccountEditor(con, true); },
       {"smith\r", "n", "y", keys::kDown, "7", keys::kF10, "y"}},
      {"Edit: N to the save", [](console::Console& con) { AccountEditor(con, true); },
       {"sysop\r", "y", keys::kF10, "n"}},
      {"Edit: not found", [](console::Console& con) { AccountEditor(con, true); }, {"nobody\r"}},
      {"Create", [](console::Console& con) { AccountEditor(con, false); },
       {"new one\r", "5", keys::kUp, keys::kF10}},
      {"Delete", [](console::Console& con) { DeleteAccount(con); }, {"smith\r", "n", "y"}},
      {"Delete: Q", [](console::Console& con) { DeleteAccount(con); }, {"smith\r", "q"}},
      {"List: a page and the end", [](console::Console& con) { ListAccounts(con); },
       {"\r", "x", "x"}},
      {"Setup Limits: the list, the form, the save",
       [](console::Console& con) { LimitsEditor(con); },
       {keys::kIns, "\r", "9", keys::kF10, keys::kF10, "y"}},
      {"Configuration", [](console::Console& con) { ConfigEditor(con); },
       {keys::kDown, "x", keys::kF10, "y"}},
  };
  for (const Case& c : cases) {
    accounts_testing::ScreenTest t;
    // Enough accounts for a page of the list.
    std::vector<door::AccountRecord> accounts = accounts_testing::WriteSampleBoard();
    for (int n = 0; n < 20; ++n) accounts.push_back(accounts_testing::DoorAccount("Caller " + std::to_string(n)));
    accounts_testing::WriteAccounts(accounts);

    std::vector<int> held;
    t.term.OnWait([&held] { held.push_back(OpenDoorFiles()); });
    for (const console::ScriptStep& step : c.keys) t.term.Type({step});
    c.screen(t.con);
    EXPECT_EQ(t.term.KeysLeft(), 0u) << c.name;
    ASSERT_FALSE(held.empty()) << c.name;
    EXPECT_EQ(*std::max_element(held.begin(), held.end()), 0) << c.name;
  }
}

// Runs `change` once, while the first "Match found: " question waits.
void AtTheFirstQuestion(accounts_testing::ScreenTest& t, std::function<void()> change) {
  t.term.OnWait([&t, change = std::move(change), done = false]() mutable {
    const auto& frames = t.term.Frames();
    if (done || frames.empty()) return;
    for (int row = 1; row <= console::kRows; ++row)
      if (accounts_testing::ScreenTest::Row(frames.back(), row).starts_with("Match found: ")) {
        done = true;
        change();
        return;
      }
  });
}

// Since the file is read afresh after every question, it may have changed
// meanwhile: the screens go on with the file as it stands.
TEST(KeyWaitFilesTest, TheFileChangedWhileAQuestionWaited) {
  {
    // A rewrite moved John Smith while Edit asked about him: the form shows
    // him, not the account now at his old place, and the save finds him.
    accounts_testing::ScreenTest t;
    const auto board = accounts_testing::WriteSampleBoard();
    auto john = board[0];
    john.TimeBalance.Set(999);
    const std::vector<door::AccountRecord> moved = {board[2], board[1], john};
    AtTheFirstQuestion(t, [&moved] { accounts_testing::WriteAccounts(moved); });
    t.term.Type({"john\r", "y", keys::kF10, "y"});
    AccountEditor(t.con, true);
    EXPECT_EQ(accounts_testing::ScreenTest::Row(t.LastFrame(), 6), "Name........................... John Smith");
    EXPECT_EQ(accounts_testing::BytesOf(accounts_testing::ReadAccounts()), accounts_testing::BytesOf(moved));
  }
  {
    // The file became shorter while Delete asked about its first account:
    // the search ends where the file ends.
    accounts_testing::ScreenTest t;
    const auto board = accounts_testing::WriteSampleBoard();
    AtTheFirstQuestion(t, [&board] { accounts_testing::WriteAccounts({board[0]}); });
    t.term.Type({"s\r", "n"});
    DeleteAccount(t.con);
    EXPECT_EQ(t.Row(4), "Not found.");
    EXPECT_EQ(accounts_testing::BytesOf(accounts_testing::ReadAccounts()), accounts_testing::BytesOf(board[0]));
  }
}

}  // namespace
}  // namespace editor
