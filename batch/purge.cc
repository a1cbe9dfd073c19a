#include "batch/purge.h"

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

bool MessagePurge() {
  if (!common::FileExists(door::kMessageFileName)) {
    common::WriteOutputLine("DEPOSIT.MSG not found.  Message file not cleared.");
    return false;
  }
  door::WriterLock lock;
  auto messages = common::RecordFile<door::MessageRecord>::Open(door::kMessageFileName);
  auto kept = common::ReplacementFile<door::MessageRecord>::Create(kPurgeTempName, door::kMessageFileName);
  door::MessageRecord message;
  for (std::int32_t i = 0, n = messages.Count(); i < n; ++i) {
    messages.Read(message);
    if (message.DeletedFlag == 0) kept.Write(message);
  }
  messages.Close();
  kept.Commit();
  return true;
}

void HistoryPurge(std::int32_t days) {
  common::WriteOutputLine("Deleting transaction records older than " + common::DecimalText(days) +
                          " days...");
  if (!common::FileExists(door::kHistoryFileName)) {
    common::WriteOutputLine("BANKBOOK.DAT not found.  No transaction records deleted.");
    return;
  }
  door::WriterLock lock;
  auto history = common::RecordFile<door::HistoryRecord>::Open(door::kHistoryFileName);
  auto kept = common::ReplacementFile<door::HistoryRecord>::Create(kPurgeTempName, door::kHistoryFileName);
  std::int32_t today = DayNumber(common::TodayText());
  door::HistoryRecord record;
  for (std::int32_t i = 0, n = history.Count(); i < n; ++i) {
    history.Read(record);
    if (today - DayNumber(record.HistoryDate.Get()) <= days) kept.Write(record);
  }
  history.Close();
  kept.Commit();
}

}  // namespace batch
