#include "batch/purge.h"

#include <algorithm>
#include <vector>
#include <string>

#include "common/date.h"
#include "common/dos_path.h"
#include "common/record_file.h"
#include "common/replacement_file.h"
#include "common/output.h"
#include "common/text.h"
#include "door/rewrite.h"
#include "door/writer_lock.h"

namespace batch {

namespace {

constexpr std::int32_t kMonthStart[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

std::uint8_t Piece(std::string_view date, std::size_t from) {
  std::string_view piece = from < date.size() ? date.substr(from, 2) : std::string_view{};
  // Two digits, as the door writes them, are read at once: the nightly run
  // reads a date of every transaction.
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (piece.size() == 2 && digit(piece[0]) && digit(piece[1]))
    return static_cast<std::uint8_t>((piece[0] - '0') * 10 + (piece[1] - '0'));
  return static_cast<std::uint8_t>(common::ReadNumber(piece));
}

}  // namespace

std::int32_t DayNumber(std::string_view date) {
  std::uint8_t month = Piece(date, 0);
  std::uint8_t day = Piece(date, 3);
  std::uint8_t year = Piece(date, 6);
  auto years = static_cast<std::uint8_t>(year - 93);
  auto year_days = static_cast<std::int16_t>(static_cast<std::uint16_t>(years * 365));
  std::int32_t month_start = month <= 12 ? kMonthStart[month] : 0;
  return year_days + month_start + day;
}

namespace {

// The records are read a thousand at a time, and those kept one after
// another are written together.
constexpr std::int32_t kPurgeRun = 1024;

// Rewrites the door file `name` without the records that `drop` picks and
// returns how many it dropped; a dry run only counts them (no lock, no lease,
// no temporary file). The rewrite waits for the door to close the file and
// is done again when a door begins to open it meanwhile
// (door/rewrite.h).
template <class Record, class Drop>
std::int64_t Purge(const char* name, const char* previous_name, const MaintenanceOptions& options,
                   std::int64_t* backups_skipped, Drop drop) {
  std::int64_t removed = 0;
  std::vector<Record> read(kPurgeRun);
  auto pass = [&removed, &drop, &read](auto& records, auto* kept, const door::Lease* lease) {
    removed = 0;
    for (std::int32_t first = 0, n = records.Count(); first < n; first += kPurgeRun) {
      if (lease != nullptr && lease->BrokenEvery(first)) return false;
      const auto got = static_cast<std::size_t>(std::min(kPurgeRun, n - first));
      records.ReadRun(read.data(), got);
      std::size_t run = 0;  // the first of the kept records not yet written
      for (std::size_t i = 0; i < got; ++i) {
        if (!drop(read[i])) continue;
        ++removed;
        if (kept != nullptr && i > run) kept->WriteRun(read.data() + run, i - run);
        run = i + 1;
      }
      if (kept != nullptr && got > run) kept->WriteRun(read.data() + run, got - run);
    }
    return true;
  };
  const bool kept_previous = door::RewriteDoorFile<Record>(
      name, kPurgeTempName,
      {.dry_run = options.dry_run,
       .notice = LockNotice(options),
       .previous_name = options.keep_previous ? previous_name : ""},
      pass);
  if (!kept_previous) {
    WarnNoPreviousGeneration(previous_name);
    if (backups_skipped != nullptr) ++*backups_skipped;
  }
  return removed;
}

}  // namespace

PurgeCount MessagePurge(const MaintenanceOptions& options, std::int64_t* backups_skipped) {
  if (!common::FileExists(door::kMessageFileName)) {
    // The door writes DEPOSIT.MSG with the first message: a board set up by
    // hand has none before then.
    if (options.missing_message_file_stops) SayStop("DEPOSIT.MSG not found.  Message file not cleared.");
    else Say(options, "DEPOSIT.MSG not found.  No messages to remove.");
    return {.removed = 0, .file_found = false};
  }
  return {.removed = Purge<door::MessageRecord>(
              door::kMessageFileName, kMessagesPreviousName, options, backups_skipped,
              [](const door::MessageRecord& message) { return message.DeletedFlag != 0; })};
}

PurgeCount HistoryPurge(std::int32_t days, const MaintenanceOptions& options, std::int64_t* backups_skipped) {
  const std::string count = common::DecimalText(days);
  Say(options, options.dry_run ? "Transaction records older than " + count + " days would be deleted..."
                               : "Deleting transaction records older than " + count + " days...");
  if (!common::FileExists(door::kHistoryFileName)) {
    Say(options, "BANKBOOK.DAT not found.  No transaction records deleted.");
    return {.removed = 0, .file_found = false};
  }
  const std::int32_t today = DayNumber(common::TodayText());
  return {.removed = Purge<door::HistoryRecord>(door::kHistoryFileName, kHistoryPreviousName, options,
                                                backups_skipped, [today, days](const door::HistoryRecord& record) {
                                                  return today - DayNumber(record.HistoryDate.View()) > days;
                                                })};
}

}  // namespace batch
