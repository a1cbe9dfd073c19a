/*
 * Writes a minimal set of board files, zero-filled except for the few bytes set here.
 */
#include "support/board_support.h"

#include "door/config_file.h"
#include "support/test_support.h"

namespace testing_support {

void WriteBoardFiles(const std::vector<std::string>& users) {
  std::string board(6331, '\0');
  // The 2 is the length of the "./" that starts at the next byte.
  board[995] = 2;
  board.replace(996, 2, "./");
  WriteFileBytes("CONFIG.RA", board);
  std::string records;
  for (const std::string& name : users) {
    std::string record(1016, '\0');
    // A length byte precedes the name: "Ann" is stored as 3, 'A', 'n', 'n'.
    record[0] = static_cast<char>(name.size());
    record.replace(1, name.size(), name);
    records += record;
  }
  WriteFileBytes("USERS.BBS", records);
  door::ConfigRecord config = door::DefaultConfig();
  config.LogFileName.Set("");
  WriteFileBytes("DEPOSIT.CFG", std::string(reinterpret_cast<const char*>(&config), sizeof config));
}

}  // namespace testing_support
