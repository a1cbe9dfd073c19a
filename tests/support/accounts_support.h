#pragma once

// Fixtures of the account screens' tests: DEPOSIT.DAT built from records in
// a scratch folder, and a console on a headless terminal.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/account.h"
#include "console/console.h"
#include "console/headless_terminal.h"
#include "support/test_support.h"

namespace accounts_testing {

// The tests' one account builder: an account as the door might have left
// it. Every byte the tools do not interpret, the bytes past each text's
// length included, holds a pattern, so a test sees whether a tool carried
// them through; `seed` varies the pattern, so that records of one file
// differ in those bytes too. Dates of last deposit and withdrawal as the
// door writes them (one not zero-padded), Allow Rob 1.
door::AccountRecord DoorAccount(std::string_view name, std::int32_t time = 0, std::int32_t kbytes = 0,
                                unsigned seed = 0);

// The small board most account-screen tests start from: John Smith,
// Mary Smithers and Sysop, written to DEPOSIT.DAT.
std::vector<door::AccountRecord> WriteSampleBoard();

using testing_support::BytesOf;
// Records one after the other; takes a braced list of records too.
std::string BytesOf(const std::vector<door::AccountRecord>& records);

void WriteAccounts(const std::vector<door::AccountRecord>& records,
                   const std::string& file_name = "DEPOSIT.DAT");
std::vector<door::AccountRecord> ReadAccounts(const std::string& file_name = "DEPOSIT.DAT");
std::vector<std::string> Names(const std::vector<door::AccountRecord>& records);

// A scratch folder as the current directory, a headless console on it, and
// today fixed at 5 March 1994.
class ScreenTest {
 public:
  ScreenTest();
  ~ScreenTest();

  // The row as text with trailing blanks cut.
  std::string Row(int row) const { return Row(con.screen(), row); }
  static std::string Row(const console::Screen& screen, int row);
  // The screen as the sysop saw it when the program last waited for a key.
  const console::Screen& LastFrame() const { return term.Frames().back(); }

  testing_support::ScratchDir dir;
  console::HeadlessTerminal term;
  console::Console con{term};
};

}  // namespace accounts_testing
