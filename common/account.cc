/*
 * Builds blank account records and tests stored names against what was typed. The key tests fold
 * only the record's side, so the caller must pass a key already in the same form: upper case for
 * the search, list and duplicate tests, proper case for the posting test.
 */
#include "common/account.h"

#include <cstring>

#include "common/date.h"
#include "common/text.h"

namespace common {

AccountRecord InitNewAccount(std::string_view name) {
  AccountRecord record;
  // Fields not set below, both balances among them, start at zero, so a fresh record passes
  // IsEmptyAccount.
  std::memset(&record, 0, sizeof record);
  record.Name.Set(name.substr(0, 35));
  record.LastTimeDeposit.Set(TodayText());
  record.LastTimeWithdraw.Set(TodayText());
  record.LastKByteDeposit.Set(TodayText());
  record.LastKByteWithdraw.Set(TodayText());
  record.AllowRob = 2;
  return record;
}

std::string SearchKey(std::string_view typed) { return TrimText(UpperText(typed)); }

// An empty key finds nothing here, while MatchesListKey takes it as no filter and accepts every
// record.
bool MatchesSearchKey(const AccountRecord& record, std::string_view key) {
  return !key.empty() && UpperText(record.Name.Get()).find(key) != std::string::npos;
}

bool MatchesListKey(const AccountRecord& record, std::string_view key) {
  return key.empty() || UpperText(record.Name.Get()).find(key) != std::string::npos;
}

bool IsDuplicateName(const AccountRecord& record, std::string_view key) {
  return UpperText(record.Name.Get()) == key;
}

bool HasSameStoredName(const AccountRecord& record, std::string_view name) {
  return record.Name.Get() == name;
}

bool MatchesPostingKey(const AccountRecord& record, std::string_view key) {
  return ProperText(record.Name.Get()) == key;
}

std::string UserFileKey(std::string_view name) { return TrimText(ProperText(name)); }

bool IsEmptyAccount(const AccountRecord& record) {
  return record.TimeBalance.Get() == 0 && record.KByteBalance.Get() == 0;
}

}  // namespace common
