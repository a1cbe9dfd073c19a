/*
 * Reads the account records of DEPOSIT.DAT and prints those a request selects as text, TSV or
 * JSON. WriteAccountList drives the run: it loads the records, has SelectAccounts filter, order
 * and cut them, then has FormatAccountList turn the result into lines. Account strings stay in
 * CP437 through selection and become UTF-8 only in the lines, while the key goes the other way
 * before matching.
 */
#include "tillkeep/account_list.h"

#include <algorithm>

#include "common/cp437.h"
#include "common/dos_path.h"
#include "common/record_file.h"
#include "common/output.h"
#include "common/text.h"

namespace tillkeep {

namespace {

// Every byte of a name is a glyph once converted, so no tab, line end or
// control character can break a field; only the quote and the backslash
// need escaping in json.
std::string JsonString(const std::string& cp437) {
  std::string escaped = "\"";
  for (char c : cp437) {
    // Escaping is done on the CP437 bytes, where the quote and backslash have their ASCII values,
    // so A"B ends up as "A\"B" after conversion.
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  escaped += '"';
  return common::Cp437ToUtf8(escaped);
}

// Balances go in bare and so are JSON numbers; the strings bring their own quotes from JsonString.
std::string JsonObject(const door::AccountRecord& a) {
  return "{\"name\": " + JsonString(a.Name.Get()) +
         ", \"time\": " + std::to_string(a.TimeBalance.Get()) +
         ", \"kbytes\": " + std::to_string(a.KByteBalance.Get()) +
         ", \"last_time_deposit\": " + JsonString(a.LastTimeDeposit.Get()) +
         ", \"last_time_withdraw\": " + JsonString(a.LastTimeWithdraw.Get()) +
         ", \"last_kb_deposit\": " + JsonString(a.LastKByteDeposit.Get()) +
         ", \"last_kb_withdraw\": " + JsonString(a.LastKByteWithdraw.Get()) + "}";
}

// The order of the fields has to match the header line in FormatAccountList, so a new column
// belongs in both.
std::string TsvLine(const door::AccountRecord& a) {
  const std::string fields[] = {
      common::Cp437ToUtf8(a.Name.Get()),
      std::to_string(a.TimeBalance.Get()),
      std::to_string(a.KByteBalance.Get()),
      common::Cp437ToUtf8(a.LastTimeDeposit.Get()),
      common::Cp437ToUtf8(a.LastTimeWithdraw.Get()),
      common::Cp437ToUtf8(a.LastKByteDeposit.Get()),
      common::Cp437ToUtf8(a.LastKByteWithdraw.Get()),
  };
  std::string line;
  for (const std::string& field : fields) {
    if (!line.empty()) line += '\t';
    line += field;
  }
  return line;
}

}  // namespace

std::vector<door::AccountRecord> SelectAccounts(std::vector<door::AccountRecord> accounts,
                                                const ListRequest& request) {
  const std::string key = door::SearchKey(common::Utf8ToCp437(request.key));
  // Removal keeps the survivors in their relative order, which is why kFile needs no sorting
  // below.
  std::erase_if(accounts, [&](const door::AccountRecord& a) { return !door::MatchesListKey(a, key); });
  // Stable, so that equal names and balances keep the order of the file.
  switch (request.order) {
    case ListOrder::kFile:
      break;
    case ListOrder::kName: {
      // Names compare as List Accounts matches them: upper-cased.
      std::vector<std::pair<std::string, door::AccountRecord>> keyed;
      keyed.reserve(accounts.size());
      // Each name is upper-cased once here instead of again in every comparison of the sort.
      for (const auto& a : accounts) keyed.emplace_back(common::UpperText(a.Name.Get()), a);
      // Only the upper-cased name is compared. Strings compare as unsigned bytes, so CP437 letters
      // from 0x80 up come after Z.
      std::stable_sort(keyed.begin(), keyed.end(),
                       [](const auto& x, const auto& y) { return x.first < y.first; });
      for (std::size_t i = 0; i < keyed.size(); ++i) accounts[i] = keyed[i].second;
      break;
    }
    case ListOrder::kTime:
      // The strict > puts the largest first and treats equal balances as ties, as a stable sort
      // requires.
      std::stable_sort(accounts.begin(), accounts.end(), [](const auto& x, const auto& y) {
        return x.TimeBalance.Get() > y.TimeBalance.Get();
      });
      break;
    case ListOrder::kKBytes:
      std::stable_sort(accounts.begin(), accounts.end(), [](const auto& x, const auto& y) {
        return x.KByteBalance.Get() > y.KByteBalance.Get();
      });
      break;
  }
  // Reversing before the cut makes kTime with reverse and a top of 3 give the three smallest
  // balances. Ties are turned round too.
  if (request.reverse) std::reverse(accounts.begin(), accounts.end());
  // The size test keeps resize from growing the list: a top of 10 with 3 accounts leaves 3 instead
  // of adding blank records.
  if (request.top && static_cast<std::size_t>(*request.top) < accounts.size())
    accounts.resize(static_cast<std::size_t>(*request.top));
  return accounts;
}

std::vector<std::string> FormatAccountList(const std::vector<door::AccountRecord>& accounts,
                                           ListFormat format) {
  std::vector<std::string> lines;
  switch (format) {
    case ListFormat::kText:
      for (const auto& a : accounts) lines.push_back(common::Cp437ToUtf8(door::ListLine(a)));
      break;
    case ListFormat::kTsv:
      // The header is written even when no account matched.
      lines.push_back(
          "name\ttime\tkbytes\tlast_time_deposit\tlast_time_withdraw\tlast_kb_deposit\tlast_kb_withdraw");
      for (const auto& a : accounts) lines.push_back(TsvLine(a));
      break;
    case ListFormat::kJson:
      if (accounts.empty()) {
        lines.push_back("[]");
        break;
      }
      lines.push_back("[");
      // A comma follows each object but the last: of three, those at index 0 and 1 get one.
      for (std::size_t i = 0; i < accounts.size(); ++i)
        lines.push_back("  " + JsonObject(accounts[i]) + (i + 1 < accounts.size() ? "," : ""));
      lines.push_back("]");
      break;
  }
  return lines;
}

bool WriteAccountList(const ListRequest& request) {
  if (!common::FileExists(door::kAccountFileName)) return false;
  // Read-only, so a DEPOSIT.DAT the sysop may not write is listed too; no
  // writer lock, as nothing is written.
  auto file = common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName,
                                                            common::Access::kReadOnly);
  std::vector<door::AccountRecord> accounts(static_cast<std::size_t>(file.Count()));
  for (auto& account : accounts) file.Read(account);
  file.Close();
  // The lines are strings of their own, so the loop doesn't depend on the selected accounts they
  // were made from.
  for (const std::string& line : FormatAccountList(SelectAccounts(std::move(accounts), request),
                                                   request.format))
    common::WriteOutputUtf8Line(line);
  return true;
}

}  // namespace tillkeep
