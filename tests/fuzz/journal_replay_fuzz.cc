// The replay of a journal that a posting run left, over any DEPOSIT.JNL,
// THEBANK.WRK and DEPOSIT.DAT, as taking the writer lock does it. A journal
// that fails any check is incomplete: DEPOSIT.DAT and the work file stay as
// they are and only the journal goes. A complete one is written into
// DEPOSIT.DAT (each balance into its record's TimeBalance, the rest of the
// record as it was; each whole record in place at its number; the appended
// ones after them, where the file ends by then), and the journal and the
// work file go, what the work file held past the consumed bytes handed back
// to THEBANK.EXT.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "common/error.h"
#include "door/account.h"
#include "door/deposit_journal.h"
#include "door/writer_lock.h"
#include "fuzz/harness.h"

namespace fuzz {

void JournalReplayInput(std::string_view input) {
  const auto files = LayOut(input, {"DEPOSIT.JNL", "THEBANK.WRK", "DEPOSIT.DAT"});
  door::Journal journal;
  bool complete = false;
  try {
    complete = door::ReadJournal(journal, files[1] ? static_cast<std::int64_t>(FileBytes("THEBANK.WRK")->size()) : 0);
  } catch (const common::RuntimeError& error) {
    throw RuleBroken("a journal is read or found incomplete, never an error: " + error.Report());
  }
  try {
    door::WriterLock lock([](std::string_view) {});
    door::FinishPendingJournal(lock, [](std::string_view) {});
  } catch (const common::RuntimeError& error) {
    // A complete journal whose DEPOSIT.DAT is missing cannot be replayed.
    if (complete && !files[2]) return;
    throw RuleBroken("a journal is replayed or dropped without a run-time error: " + error.Report());
  }
  Check(!FileBytes("DEPOSIT.JNL") && !FileBytes("DEPOSIT.JN$"), "the journal goes");
  const std::optional<std::string> accounts = FileBytes("DEPOSIT.DAT");
  if (!complete) {
    Check(accounts == files[2], "an incomplete journal leaves DEPOSIT.DAT as it was");
    Check(FileBytes("THEBANK.WRK") == files[1], "an incomplete journal leaves the work file as it was");
    return;
  }
  Check(!FileBytes("THEBANK.WRK"), "a replayed journal takes the work file with it");
  const std::string& before = *files[2];
  const auto old_records = WholeRecords(before, door::kAccountRecordSize);
  const auto new_records = WholeRecords(*accounts, door::kAccountRecordSize);
  Check(new_records.size() >= old_records.size(), "a replay drops no account");
  std::vector<bool> whole_in_place(old_records.size());
  std::vector<std::string_view> appended;
  for (const door::JournalEntry& entry : journal.entries) {
    const std::string_view bytes(reinterpret_cast<const char*>(&entry.account), door::kAccountRecordSize);
    const std::int32_t number = entry.record.Get();
    if (number >= journal.appended_from) {
      appended.push_back(bytes);
      continue;
    }
    Check(number >= 0 && static_cast<std::size_t>(number) < new_records.size() &&
              new_records[static_cast<std::size_t>(number)] == bytes,
          "each record in place holds the journal's bytes");
    if (static_cast<std::size_t>(number) < whole_in_place.size()) whole_in_place[static_cast<std::size_t>(number)] = true;
  }
  constexpr std::size_t kBalanceAt = offsetof(door::AccountRecord, TimeBalance);
  for (const door::BalanceEntry& entry : journal.balances) {
    const auto number = static_cast<std::size_t>(entry.record.Get());
    Check(number < old_records.size() && number < new_records.size(), "a balance is a record of the file");
    const std::string_view balance(reinterpret_cast<const char*>(&entry.balance), sizeof entry.balance);
    Check(new_records[number].substr(kBalanceAt, balance.size()) == balance,
          "each balance stands in its record's TimeBalance");
    if (whole_in_place[number]) continue;
    Check(new_records[number].substr(0, kBalanceAt) == old_records[number].substr(0, kBalanceAt) &&
              new_records[number].substr(kBalanceAt + balance.size()) ==
                  old_records[number].substr(kBalanceAt + balance.size()),
          "a balance leaves the rest of its record as it was");
  }
  // An appended account goes where DEPOSIT.DAT ends by then (before the
  // journal's own count, when the file is shorter), unless a replay before
  // put it there already.
  const auto from = std::min(static_cast<std::size_t>(std::max(journal.appended_from, 0)), old_records.size());
  const std::vector<std::string_view> tail(new_records.begin() + static_cast<std::ptrdiff_t>(std::min(from, new_records.size())),
                                           new_records.end());
  Check(IsSubsequence(appended, tail), "the appended accounts follow the accounts in place, in order");
  if (files[1] && static_cast<std::int64_t>(files[1]->size()) > journal.consumed) {
    const std::string late = files[1]->substr(static_cast<std::size_t>(journal.consumed));
    const std::string handed = FileBytes("THEBANK.EXT").value_or("");
    Check(handed.size() >= late.size() && handed.compare(handed.size() - late.size(), late.size(), late) == 0,
          "what the work file held past the consumed bytes is handed back");
  }
}

}  // namespace fuzz
