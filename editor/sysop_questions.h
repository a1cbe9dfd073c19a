#pragma once

// The one-key questions and pauses the screens put to the sysop. An extended
// key (0 and its second code) is read whole and is never an answer: its
// second code must not pass for a letter (PgDn's is "Q", F10's "D").

#include <string>
#include <string_view>

namespace door {
struct AccountRecord;
}
namespace console {
class Console;
}

namespace editor {

// Writes `prompt` at the cursor and has the sysop type a name (an account
// name's room, proper case) after it; the typed text, whatever key ended it.
std::string AskForName(console::Console& con, std::string_view prompt);

// Reads keys until one, raised to upper case, is among `answers`; returns it.
char AskKey(console::Console& con, std::string_view answers);

// "Press any key...": waits for one key, an extended key read whole.
void WaitForKey(console::Console& con);

// "Match found: " in fgWhite, the name in fgLightRed, `question` in fgYellow,
// then the answer (Y, N or Q) echoed in lower case and the line closed.
// Leaves fgYellow in force.
char AskAboutMatch(console::Console& con, const door::AccountRecord& record,
                   std::string_view question);

}  // namespace editor
