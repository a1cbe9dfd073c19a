// The posting run over any THEBANK.EXT and DEPOSIT.DAT: it ends without a
// run-time error; the minutes it reports add up to what the balances gained;
// each account it reports created is one record more; every other byte of
// the accounts stays; THEBANK.EXT and the run's own files are gone.

#include <cstdint>
#include <cstring>
#include <string>

#include "common/error.h"
#include "door/account.h"
#include "fuzz/harness.h"
#include "post/posting_run.h"

namespace fuzz {

namespace {

constexpr std::size_t kSize = door::kAccountRecordSize;
constexpr std::size_t kBalanceAt = 40;

std::uint32_t BalanceOf(std::string_view record) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(record[kBalanceAt + i]);
  return value;
}

// The minutes that the result lines report, in 32-bit arithmetic, and the
// count of accounts they report created.
struct Reported {
  std::uint32_t minutes = 0;
  std::size_t created = 0;
};

Reported ReportedBy(const std::string& output) {
  Reported reported;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string_view line(output.data() + at, end - at);
    at = end + 1;
    if (line.starts_with("Account not found... New account created for ")) ++reported.created;
    if (!line.starts_with("  ")) continue;
    std::size_t digits = 2;
    std::uint32_t amount = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
      amount = amount * 10 + static_cast<std::uint32_t>(line[digits++] - '0');
    std::string_view rest = line.substr(digits);
    if (rest.starts_with(" minute(s) added to ")) reported.minutes += amount;
    if (rest.starts_with(" minute(s) removed from ")) reported.minutes -= amount;
  }
  return reported;
}

}  // namespace

void PostingRunInput(std::string_view input) {
  const auto files = LayOut(input, {"DEPOSIT.DAT", "THEBANK.EXT"});
  std::string output;
  {
    CapturedOutput captured;
    try {
      post::PostingRun();
    } catch (const common::RuntimeError& error) {
      throw RuleBroken("a posting run over regular files ends without a run-time error: " +
                       error.Report());
    }
    output = captured.Text();
  }
  if (!files[0] || !files[1]) return;  // the missing file's message, nothing else
  const std::string& before = *files[0];
  const std::string after = FileBytes("DEPOSIT.DAT").value_or("");
  const auto old_records = WholeRecords(before, kSize);
  const auto new_records = WholeRecords(after, kSize);
  const Reported reported = ReportedBy(output);
  Check(new_records.size() == old_records.size() + reported.created,
        "each account reported created is one record more");
  std::uint32_t gained = 0;
  for (std::size_t i = 0; i < new_records.size(); ++i) {
    if (i < old_records.size()) {
      Check(old_records[i].substr(0, kBalanceAt) == new_records[i].substr(0, kBalanceAt) &&
                old_records[i].substr(kBalanceAt + 4) == new_records[i].substr(kBalanceAt + 4),
            "only the balance of an existing account changes");
      gained += BalanceOf(new_records[i]) - BalanceOf(old_records[i]);
    } else {
      gained += BalanceOf(new_records[i]);
    }
  }
  Check(gained == reported.minutes, "the minutes reported add up to what the balances gained");
  for (const char* name : {"THEBANK.EXT", "THEBANK.WRK", "DEPOSIT.JNL", "DEPOSIT.JN$"})
    Check(!FileBytes(name), "THEBANK.EXT and the run's own files are gone after the run");
}

}  // namespace fuzz
