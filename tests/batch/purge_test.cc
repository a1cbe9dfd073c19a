#include "batch/purge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/output.h"
#include "support/test_support.h"

namespace batch {
namespace {

using testing_support::ReadFileBytes;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;

TEST(DayNumberTest, FollowsTheDoorsCountWrapAroundsIncluded) {
  struct Case {
    const char* date;
    std::int32_t day;
  } cases[] = {
      {"01-01-93", 1},
      {"12-31-99", 2555},
      {"01-01-00", -6040},  // the count falls by 8,595 into 2000
      {"03-15-16", -127},
      {"03-15-17", 238},
      {"06-30-24", 2900},
      {"", -6041},
      {"03-15-94", 439},
      {"02-29-96", 1155},  // a leap day shares its number with 1 March
      {"03-01-96", 1155},
      {"12-31-92", 27904},  // K = 255: 93,075 wraps to 27,539
      {"05-04-98", 1825 + 120 + 4},
      {"01-01--1", -6405},   // year "-1" is 255 in 8 bits: K = 162
      {"1-5-94", -5794},     // unpadded: "1-" reads as 0, the day is "-9" (247), no year
      {" 2-12-94", 408},     // a leading blank is skipped
      {"13-40-94", 405},     // no month 13: MonthStart 0
      {"$C-$1-$5D", -3881},  // hexadecimal pieces: 12, 1 and 5
      {"-1-01-93", 1},       // month "-1" is 255: MonthStart 0
      {"02", -6010},         // no day and no year piece
  };
  for (const Case& c : cases) EXPECT_EQ(DayNumber(c.date), c.day) << "«" << c.date << "»";
}


std::string Message(char fill, std::uint8_t flag) { return std::string(143, fill) + static_cast<char>(flag); }

// A transaction of the given date; the rest of the record is a pattern that
// must come through unchanged.
std::string History(std::string_view date, char fill) {
  std::string record(121, fill);
  record[36] = static_cast<char>(date.size());
  record.replace(37, date.size(), date);
  return record;
}

class PurgeTest : public ::testing::Test {
 protected:
  void TearDown() override { common::SetTodayForTesting(std::nullopt); }
  // Runs `pass` and returns what it wrote to the console.
  template <class Pass>
  std::string Output(Pass pass) {
    ::testing::internal::CaptureStdout();
    pass();
    common::FlushOutput();
    return ::testing::internal::GetCapturedStdout();
  }
  ScratchDir dir_;
};

TEST_F(PurgeTest, MessagesMarkedForRemovalGoTheRestStayInOrder) {
  std::string a = Message('a', 0), b = Message('b', 1), c = Message('c', 255), d = Message('d', 0);
  WriteFileBytes("DEPOSIT.MSG", a + b + c + d + "piece");
  PurgeCount count{.removed = -1, .file_found = false};
  EXPECT_EQ(Output([&] { count = MessagePurge(); }), "");
  EXPECT_TRUE(count.file_found);
  EXPECT_EQ(count.removed, 2);
  EXPECT_EQ(ReadFileBytes("DEPOSIT.MSG"), a + d);
  EXPECT_FALSE(std::filesystem::exists(kPurgeTempName));
}

TEST_F(PurgeTest, EmptyMessageFileStaysEmpty) {
  WriteFileBytes("DEPOSIT.MSG", "");
  EXPECT_TRUE(MessagePurge().file_found);
  EXPECT_EQ(ReadFileBytes("DEPOSIT.MSG"), "");
}

// "DIR /MAINT" stops there, as on DOS; --maint finds nothing to purge. The
// file is not made either way.
TEST_F(PurgeTest, MissingMessageFileIsReportedAsTheRunWantsIt) {
  struct Case {
    bool stops;
    std::string output;
  } cases[] = {
      {true, "DEPOSIT.MSG not found.  Message file not cleared.\n"},
      {false, "DEPOSIT.MSG not found.  No messages to remove.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stops ? "stops" : "goes on");
    MaintenanceOptions options;
    options.missing_message_file_stops = c.stops;
    PurgeCount count;
    EXPECT_EQ(Output([&] { count = MessagePurge(options); }), c.output);
    EXPECT_FALSE(count.file_found);
    EXPECT_EQ(count.removed, 0);
    EXPECT_FALSE(std::filesystem::exists("DEPOSIT.MSG"));
  }
  // The DOS stop says why the run stopped, even under quiet; the other is progress.
  MaintenanceOptions quiet;
  quiet.quiet = true;
  EXPECT_EQ(Output([&] { MessagePurge(quiet); }), "DEPOSIT.MSG not found.  Message file not cleared.\n");
  quiet.missing_message_file_stops = false;
  EXPECT_EQ(Output([&] { MessagePurge(quiet); }), "");
}

TEST_F(PurgeTest, HistoryOlderThanTheDaysGoesByTheDoorsDayCount) {
  struct Case {
    const char* today;  // YYYY-MM-DD
    std::int32_t days;
    std::vector<std::string> kept, dropped;
  } cases[] = {
      {"1994-03-15", 31, {"02-12-94", "03-16-94", "03-15-94"}, {"02-11-94", "", "12-31-93"}},
      {"1994-03-15", 0, {"03-15-94", "03-16-94"}, {"03-14-94"}},
      {"1994-03-15", -1, {"03-16-94"}, {"03-15-94"}},
      // The 1999 record counts as younger than it is once the years wrap.
      {"2000-01-05", 31, {"12-20-99", "01-01-93", "01-01-00", "11-01-00"}, {}},
      // 32 days by the calendar, 31 by the count, which knows no leap day.
      {"2000-03-15", 31, {"02-12-00", "02-29-96"}, {"02-11-00", ""}},
      // A leap day and 1 March go together.
      {"1996-04-01", 31, {"02-29-96", "03-01-96"}, {"02-28-96"}},
      {"1996-04-02", 31, {}, {"02-29-96", "03-01-96"}},
      {"2026-12-20", 40000, {"01-01-93", "12-20-26"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.today) + " days " + std::to_string(c.days));
    int y = 0, m = 0, d = 0;
    std::sscanf(c.today, "%d-%d-%d", &y, &m, &d);
    common::SetTodayForTesting(common::CalendarDate{y, m, d});
    // Kept and dropped records interleaved, each with its own filler.
    std::string before, expected;
    char fill = 'A';
    for (std::size_t i = 0; i < std::max(c.kept.size(), c.dropped.size()); ++i) {
      if (i < c.dropped.size()) before += History(c.dropped[i], fill++);
      if (i < c.kept.size()) {
        std::string record = History(c.kept[i], fill++);
        before += record;
        expected += record;
      }
    }
    WriteFileBytes("BANKBOOK.DAT", before + std::string(50, 'z'));
    PurgeCount count;
    EXPECT_EQ(Output([&] { count = HistoryPurge(c.days); }),
              "Deleting transaction records older than " + std::to_string(c.days) + " days...\n");
    EXPECT_EQ(ReadFileBytes("BANKBOOK.DAT"), expected);
    EXPECT_EQ(count.removed, static_cast<std::int64_t>(c.dropped.size()));
  }
}

TEST_F(PurgeTest, HistoryDateReadsOnlyWithinItsLength) {
  common::SetTodayForTesting(common::CalendarDate{1994, 3, 15});
  // Length 5: the year piece is empty however the bytes behind it read.
  std::string short_date = History("03-15-94", 'q');
  short_date[36] = 5;
  WriteFileBytes("BANKBOOK.DAT", short_date);
  HistoryPurge(31);
  EXPECT_EQ(ReadFileBytes("BANKBOOK.DAT"), "");
}

// A dry run's heading says what would be done.
TEST_F(PurgeTest, MissingHistoryFileIsReportedAfterTheHeading) {
  for (bool dry_run : {false, true}) {
    SCOPED_TRACE(dry_run ? "dry run" : "run");
    MaintenanceOptions options;
    options.dry_run = dry_run;
    PurgeCount count;
    EXPECT_EQ(Output([&] { count = HistoryPurge(31, options); }),
              std::string(dry_run ? "Transaction records older than 31 days would be deleted...\n"
                                  : "Deleting transaction records older than 31 days...\n") +
                  "BANKBOOK.DAT not found.  No transaction records deleted.\n");
    EXPECT_FALSE(count.file_found);
    EXPECT_FALSE(std::filesystem::exists("BANKBOOK.DAT"));
  }
}

}  // namespace
}  // namespace batch
