#include "batch/purge.h"

#include <optional>
#include <string>

#include "common/date.h"
#include "common/dos_path.h"
#include "common/record_file.h"
#include "common/replacement_file.h"
#include "common/output.h"
#include "common/text.h"
#include "door/lone_replacement.h"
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
  std::int64_t removed = 0;
  auto pass = [&removed](auto& messages, auto* kept, const door::WriteLease* lease) {
    removed = 0;
    door::MessageRecord message;
    for (std::int32_t i = 0, n = messages.Count(); i < n; ++i) {
      if (lease != nullptr && door::LeaseBrokenEvery(*lease, i)) return false;
      messages.Read(message);
      if (message.DeletedFlag != 0) {
        ++removed;
      } else if (kept != nullptr) {
        kept->Write(message);
      }
    }
    return true;
  };
  if (options.dry_run) {
    // A dry run only reads: no lock, no lease, no temporary file.
    auto messages = common::RecordFile<door::MessageRecord>::Open(door::kMessageFileName, common::Access::kReadOnly);
    pass(messages, static_cast<common::ReplacementFile<door::MessageRecord>*>(nullptr), nullptr);
    messages.Close();
    return removed;
  }
  door::WriterLock lock(LockNotice(options));
  door::CloseWait wait(door::kMessageFileName, LockNotice(options));
  door::ReplaceAlone<door::MessageRecord>(
      door::kMessageFileName, kPurgeTempName, wait,
      [&pass](auto& messages, auto& kept, const door::WriteLease& lease) { return pass(messages, &kept, &lease); },
      common::Access::kReadWrite, options.keep_previous ? kMessagesPreviousName : "");
  return removed;
}

std::int64_t HistoryPurge(std::int32_t days, const MaintenanceOptions& options) {
  Say(options, "Deleting transaction records older than " + common::DecimalText(days) + " days...");
  if (!common::FileExists(door::kHistoryFileName)) {
    Say(options, "BANKBOOK.DAT not found.  No transaction records deleted.");
    return 0;
  }
  const std::int32_t today = DayNumber(common::TodayText());
  std::int64_t removed = 0;
  auto pass = [&removed, today, days](auto& history, auto* kept, const door::WriteLease* lease) {
    removed = 0;
    door::HistoryRecord record;
    for (std::int32_t i = 0, n = history.Count(); i < n; ++i) {
      if (lease != nullptr && door::LeaseBrokenEvery(*lease, i)) return false;
      history.Read(record);
      if (today - DayNumber(record.HistoryDate.Get()) > days) {
        ++removed;
      } else if (kept != nullptr) {
        kept->Write(record);
      }
    }
    return true;
  };
  if (options.dry_run) {
    auto history = common::RecordFile<door::HistoryRecord>::Open(door::kHistoryFileName, common::Access::kReadOnly);
    pass(history, static_cast<common::ReplacementFile<door::HistoryRecord>*>(nullptr), nullptr);
    history.Close();
    return removed;
  }
  door::WriterLock lock(LockNotice(options));
  door::CloseWait wait(door::kHistoryFileName, LockNotice(options));
  door::ReplaceAlone<door::HistoryRecord>(
      door::kHistoryFileName, kPurgeTempName, wait,
      [&pass](auto& history, auto& kept, const door::WriteLease& lease) { return pass(history, &kept, &lease); },
      common::Access::kReadWrite, options.keep_previous ? kHistoryPreviousName : "");
  return removed;
}

}  // namespace batch
