#pragma once

// "tillkeep --check": what in the door's files would trouble the door or the
// tools, for a sysop who wonders where a caller's balance went. It only
// reads: every file is opened read-only, no writer lock is taken, and a
// board whose files the sysop may only read is checked too.
//
// DEPOSIT.DAT is read once, a run of records at a time; only the name keys
// of its accounts (to find a name's second account) and the first few record
// numbers of each finding are kept. Then the sizes of DEPOSIT.SEC and
// DEPOSIT.CFG, the posting run's leftovers, and, when the board's directory
// is known, the nightly run's own count of the accounts it would drop.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_maintenance.h"

namespace tillkeep {

enum class CheckFormat { kText, kJson };

struct CheckRequest {
  // The directory of CONFIG.RA, as given or from $RA; empty: the board's
  // users are not read, and only the accounts that hold nothing are counted
  // among the nightly run's drops.
  std::string directory;
  bool drop_deleted_users = false;  // as the nightly run's option
  CheckFormat format = CheckFormat::kText;
};

// The records of one finding, numbered from 0 as in the file: all of them
// counted, the first kShown kept.
struct RecordList {
  static constexpr std::size_t kShown = 20;
  std::int64_t count = 0;
  std::vector<std::int32_t> shown;
  void Add(std::int32_t record);
};

// An account whose name key an earlier account has: the door and tillpost
// find the earlier one only.
struct SecondAccount {
  std::int32_t record = 0;
  std::int32_t first_record = 0;
  std::string name;  // as stored, code page 437
};

struct BoardReport {
  std::int32_t accounts = 0;
  std::int64_t trailing_bytes = 0;  // behind the last whole record
  RecordList long_names;            // a length byte over 35
  RecordList bad_dates;             // a date that is not MM-DD-YY
  std::int64_t second_accounts = 0;
  std::vector<SecondAccount> shown_second_accounts;  // the first RecordList::kShown
  std::int64_t empty_accounts = 0;
  std::optional<std::int32_t> limit_records;  // none: no DEPOSIT.SEC
  std::optional<std::int64_t> config_bytes;   // none: no DEPOSIT.CFG
  std::vector<std::string> pending_files;     // the posting run's journal and work file
  // The nightly run's count, when the board's directory is known.
  std::optional<batch::RunOutcome> nightly;

  // The kinds of trouble found: 0 for a clean board.
  int Findings() const;
};

// Checks the door's files in the current directory; DEPOSIT.DAT must be
// there.
BoardReport CheckBoard(const CheckRequest& request);

// The report's lines: code page 437 for text, UTF-8 for json.
std::vector<std::string> FormatBoardReport(const BoardReport& report, CheckFormat format);

// Checks and writes the report on standard output; the number of findings,
// none (and nothing written) when there is no DEPOSIT.DAT.
std::optional<int> WriteBoardCheck(const CheckRequest& request);

}  // namespace tillkeep
