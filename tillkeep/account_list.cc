#include "tillkeep/account_list.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp437.h"
#include "common/dos_path.h"
#include "common/record_file.h"
#include "common/output.h"
#include "common/text.h"
#include "tillkeep/json_text.h"

namespace tillkeep {

namespace {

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

// One matching account while the list is sorted: its sort key and where it
// lies, never the whole record, so a sort costs a few dozen bytes an
// account whatever the file holds.
struct SortEntry {
  std::int64_t balance = 0;
  std::int32_t number = 0;
  std::uint8_t length = 0;
  std::array<char, sizeof(decltype(door::AccountRecord::Name)::chars)> upper{};  // the name, upper-cased
  std::string_view Upper() const { return {upper.data(), length}; }
};

// The lines of the list as the accounts come, written at once: no more than
// one account's line is held.
class ListWriter {
 public:
  explicit ListWriter(ListFormat format) : format_(format) {
    if (format_ == ListFormat::kTsv)
      common::WriteOutputUtf8Line(
          "name\ttime\tkbytes\tlast_time_deposit\tlast_time_withdraw\tlast_kb_deposit\tlast_kb_withdraw");
  }
  void Add(const door::AccountRecord& a) {
    switch (format_) {
      case ListFormat::kText: common::WriteOutputUtf8Line(common::Cp437ToUtf8(door::ListLine(a))); break;
      case ListFormat::kTsv: common::WriteOutputUtf8Line(TsvLine(a)); break;
      case ListFormat::kJson:
        // The comma belongs to the line before, so each line waits for the next.
        common::WriteOutputUtf8Line(pending_.empty() ? std::string("[") : pending_ + ",");
        pending_ = "  " + JsonObject(a);
        break;
    }
  }
  void Finish() {
    if (format_ != ListFormat::kJson) return;
    if (pending_.empty()) {
      common::WriteOutputUtf8Line("[]");
      return;
    }
    common::WriteOutputUtf8Line(pending_);
    common::WriteOutputUtf8Line("]");
  }

 private:
  ListFormat format_;
  std::string pending_;
};

using AccountFile = common::RecordFile<door::AccountRecord>;

// Calls `take` with each matching account and its number, in file order,
// reading a run of records at a time.
template <class Take>
void ForEachMatch(AccountFile& file, std::string_view key, Take take) {
  constexpr std::int32_t kRun = 256;
  std::vector<door::AccountRecord> run(kRun);
  for (std::int32_t first = 0, n = file.Count(); first < n; first += kRun) {
    const auto got = static_cast<std::size_t>(std::min(kRun, n - first));
    file.ReadRun(run.data(), got);
    for (std::size_t i = 0; i < got; ++i)
      if (door::MatchesListKey(run[i], key)) take(run[i], first + static_cast<std::int32_t>(i));
  }
}

void WriteSorted(AccountFile& file, std::string_view key, const ListRequest& request, ListWriter& out) {
  std::vector<SortEntry> entries;
  ForEachMatch(file, key, [&](const door::AccountRecord& a, std::int32_t number) {
    SortEntry e;
    e.number = number;
    switch (request.order) {
      case ListOrder::kTime: e.balance = a.TimeBalance.Get(); break;
      case ListOrder::kKBytes: e.balance = a.KByteBalance.Get(); break;
      default: {
        // Names compare as List Accounts matches them: upper-cased.
        const std::string upper = common::UpperText(a.Name.Get());
        e.length = static_cast<std::uint8_t>(std::min(upper.size(), e.upper.size()));
        std::copy_n(upper.begin(), e.length, e.upper.begin());
      }
    }
    entries.push_back(e);
  });
  // Stable, so that equal names and balances keep the order of the file.
  if (request.order == ListOrder::kName)
    std::stable_sort(entries.begin(), entries.end(), [](const SortEntry& x, const SortEntry& y) { return x.Upper() < y.Upper(); });
  else
    std::stable_sort(entries.begin(), entries.end(), [](const SortEntry& x, const SortEntry& y) { return x.balance > y.balance; });
  if (request.reverse) std::reverse(entries.begin(), entries.end());
  if (request.top && static_cast<std::size_t>(*request.top) < entries.size())
    entries.resize(static_cast<std::size_t>(*request.top));
  // Each account is read again where it lies; one that the door changed so
  // that it no longer matches, or that is gone, is left out.
  door::AccountRecord a;
  for (const SortEntry& e : entries) {
    if (e.number >= file.Count()) continue;
    file.Seek(e.number);
    file.Read(a);
    if (door::MatchesListKey(a, key)) out.Add(a);
  }
}

}  // namespace

bool WriteAccountList(const ListRequest& request) {
  if (!common::FileExists(door::kAccountFileName)) return false;
  // Read-only, so a DEPOSIT.DAT the sysop may not write is listed too; no
  // writer lock, as nothing is written.
  auto file = AccountFile::Open(door::kAccountFileName, common::Access::kReadOnly);
  const std::string key = door::SearchKey(common::Utf8ToCp437(request.key));
  ListWriter out(request.format);
  if (request.order == ListOrder::kFile && !request.reverse) {
    std::int64_t left = request.top ? *request.top : INT64_MAX;
    ForEachMatch(file, key, [&](const door::AccountRecord& a, std::int32_t) {
      if (left > 0) {
        out.Add(a);
        --left;
      }
    });
  } else {
    WriteSorted(file, key, request, out);
  }
  file.Close();
  out.Finish();
  return true;
}

}  // namespace tillkeep
