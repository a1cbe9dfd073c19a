#pragma once

// "tillkeep --list": the accounts whose names contain a key, on standard
// output without a terminal, for scripts (a "top savers" bulletin, a web
// page). It only reads DEPOSIT.DAT: no writer lock, and a read-only file is
// enough.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "door/account.h"

namespace tillkeep {

enum class ListFormat { kText, kTsv, kJson };
// kFile keeps the order of DEPOSIT.DAT. Names go A to Z, balances from the
// largest down, as ls sorts by size.
enum class ListOrder { kFile, kName, kTime, kKBytes };

struct ListRequest {
  std::string key;  // as typed on the host (UTF-8); matched as List Accounts matches
  ListFormat format = ListFormat::kText;
  ListOrder order = ListOrder::kFile;
  bool reverse = false;  // before the top is taken
  std::optional<std::int32_t> top;
};

// Reads DEPOSIT.DAT of the current directory and writes the list. False,
// with nothing written, when there is no DEPOSIT.DAT. In file order the
// accounts are written as they are read; a sort keeps only each matching
// account's key and record number, and reads the accounts again to write
// them, so memory stays small whatever size the file has.
bool WriteAccountList(const ListRequest& request);

}  // namespace tillkeep
