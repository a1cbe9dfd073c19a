#include "door/account.h"

#include <algorithm>
#include <cstring>

#include "common/date.h"
#include "common/text.h"

namespace door {

AccountRecord InitNewAccount(std::string_view name) {
  AccountRecord record;
  std::memset(&record, 0, sizeof record);
  record.Name.Set(name.substr(0, 35));
  record.LastTimeDeposit.Set(common::TodayText());
  record.LastTimeWithdraw.Set(common::TodayText());
  record.LastKByteDeposit.Set(common::TodayText());
  record.LastKByteWithdraw.Set(common::TodayText());
  record.AllowRob = 2;
  return record;
}

std::string SearchKey(std::string_view typed) { return common::TrimText(common::UpperText(typed)); }

bool MatchesSearchKey(const AccountRecord& record, std::string_view key) {
  return !key.empty() && common::UpperText(record.Name.Get()).find(key) != std::string::npos;
}

bool MatchesListKey(const AccountRecord& record, std::string_view key) {
  return key.empty() || common::UpperText(record.Name.Get()).find(key) != std::string::npos;
}

bool IsDuplicateName(const AccountRecord& record, std::string_view key) {
  return common::UpperText(record.Name.Get()) == key;
}

bool HasSameStoredName(const AccountRecord& record, std::string_view name) {
  return record.Name.Get() == name;
}

bool MatchesPostingKey(const AccountRecord& record, std::string_view key) {
  return common::ProperText(record.Name.Get()) == key;
}

std::string UserFileKey(std::string_view name) {
  // TrimText(ProperText(name)) in one allocation, as the batch run takes a
  // key of every user and every account: trimming first gives the same text,
  // since blanks are never re-cased and the first letter after leading blanks
  // is raised either way.
  return common::ProperText(common::TrimmedView(name.substr(0, std::min(name.size(), common::kMaxText))));
}

bool IsEmptyAccount(const AccountRecord& record) {
  return record.TimeBalance.Get() == 0 && record.KByteBalance.Get() == 0;
}

std::string ListLine(const AccountRecord& record) {
  std::string line = record.Name.Get();
  line += common::Replicate(40 - static_cast<int>(line.size()), '.');
  line += " Time: ";
  line += common::DecimalText(record.TimeBalance.Get(), 5);
  line += "  KBytes: ";
  line += common::DecimalText(record.KByteBalance.Get(), 5);
  return line;
}

}  // namespace door
