#include "batch/purge.h"

#include <optional>
#include <string>

#include "common/date.h"
#include "common/dos_path.h"
#include "common/record_file.h"
#include "common/replacement_file.h"
#include "common/output.h"
#include "common/text.h"
#include "door/writer_lock.h"

namespace batch {

namespace {

constexpr std::int32_t kMonthStart[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

std::uint8_t Piece(std::string_view date, std::size_t from) {
  std::string_view piece = from < date.size() ? date.substr(from, 2) : std::string_view{};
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

std::optional<std::int64_t> MessagePurge(const MaintenanceOptions& options) {
  if (!common::FileExists(door::kMessageFileName)) {
    SayStop("DEPOSIT.MSG not found.  Message file not cleared.");
    return std::nullopt;
  }
  // A dry run only reads: no lock, no temporary file.
  std::optional<door::WriterLock> lock;
  if (!options.dry_run) lock.emplace(LockNotice(options));
  auto messages = common::RecordFile<door::MessageRecord>::Open(
      door::kMessageFileName, options.dry_run ? common::Access::kReadOnly : common::Access::kReadWrite);
  std::optional<common::ReplacementFile<door::MessageRecord>> kept;
  if (!options.dry_run)
    kept.emplace(common::ReplacementFile<door::MessageRecord>::Create(kPurgeTempName,
                                                                      door::kMessageFileName));
  std::int64_t removed = 0;
  door::MessageRecord message;
  for (std::int32_t i = 0, n = messages.Count(); i < n; ++i) {
    messages.Read(message);
    if (message.DeletedFlag != 0) {
      ++removed;
    } else if (kept) {
      kept->Write(message);
    }
  }
  messages.Close();
  if (kept) kept->Commit(options.keep_previous ? kMessagesPreviousName : "");
  return removed;
}

std::int64_t HistoryPurge(std::int32_t days, const MaintenanceOptions& options) {
  Say(options, "Deleting transaction records older than " + common::DecimalText(days) + " days...");
  if (!common::FileExists(door::kHistoryFileName)) {
    Say(options, "BANKBOOK.DAT not found.  No transaction records deleted.");
    return 0;
  }
  std::optional<door::WriterLock> lock;
  if (!options.dry_run) lock.emplace(LockNotice(options));
  auto history = common::RecordFile<door::HistoryRecord>::Open(
      door::kHistoryFileName, options.dry_run ? common::Access::kReadOnly : common::Access::kReadWrite);
  std::optional<common::ReplacementFile<door::HistoryRecord>> kept;
  if (!options.dry_run)
    kept.emplace(common::ReplacementFile<door::HistoryRecord>::Create(kPurgeTempName,
                                                                      door::kHistoryFileName));
  std::int32_t today = DayNumber(common::TodayText());
  std::int64_t removed = 0;
  door::HistoryRecord record;
  for (std::int32_t i = 0, n = history.Count(); i < n; ++i) {
    history.Read(record);
    if (today - DayNumber(record.HistoryDate.Get()) > days) {
      ++removed;
    } else if (kept) {
      kept->Write(record);
    }
  }
  history.Close();
  if (kept) kept->Commit(options.keep_previous ? kHistoryPreviousName : "");
  return removed;
}

}  // namespace batch
