#pragma once

// Accounts for the tests of the writers of DEPOSIT.DAT: a new account with
// its balances set, and a record as the bytes of the file.

#include <string>
#include <string_view>

#include "door/account.h"

namespace testing_support {

inline door::AccountRecord MakeAccount(std::string_view name, int minutes, int kbytes = 0) {
  door::AccountRecord record = door::InitNewAccount(name);
  record.TimeBalance.Set(minutes);
  record.KByteBalance.Set(kbytes);
  return record;
}

inline std::string RecordBytes(const door::AccountRecord& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

}  // namespace testing_support
