#pragma once

// The board's users as a list of names, one a line, for a board whose
// software keeps its users elsewhere than in USERS.BBS (a database, a user
// file of its own): the sysop's own command prints the names, and the nightly
// run takes them in place of CONFIG.RA and USERS.BBS, by the same name keys.

#include <cstdint>
#include <string>
#include <string_view>

#include "door/name_key_table.h"

namespace batch {

// The name keys of a board's users, and how many users have a name: a blank
// name is no user.
struct BoardUsers {
  door::NameKeyTable keys;
  std::int64_t named = 0;
};

// A line of the list as the code page 437 name it holds. A line that is UTF-8
// text is taken character by character as the console takes typed text; any
// other line is code page 437 bytes already.
struct ListedName {
  std::string name;
  // Not 0: a character of the line that code page 437 lacks (no name then).
  char32_t lacking = 0;
};
ListedName NameOfListLine(std::string_view line);

// The list read whole; "-" is standard input, read as a stream (a pipe from
// the sysop's command). LF and CR LF end a line; blank lines name no one. A
// line that cannot be a name (one that code page 437 cannot hold, one longer
// than a line is kept) ends the read: `refusal` is then the line that says
// which and why, and the users are not to be used.
struct UserList {
  BoardUsers users;
  std::string refusal;
};
UserList ReadUserList(std::string_view name);

}  // namespace batch
