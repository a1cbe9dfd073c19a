/*
 * Checks the MM-DD-YY text of TodayText from its three sources: a date set by SetTodayForTesting,
 * the TILLKEEP_TODAY variable and the host's calendar. The set date outlives a single call, so the
 * tests clear it with nullopt.
 */
#include "common/date.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(TodayTextTest, TwoDigitsEachAndTheLastTwoOfTheYear) {
  struct Case {
    CalendarDate date;
    const char* text;
  } cases[] = {
      {{2000, 3, 1}, "03-01-00"},  {{1999, 12, 31}, "12-31-99"}, {{2011, 11, 10}, "11-10-11"},
      {{1993, 1, 5}, "01-05-93"},  {{2005, 7, 4}, "07-04-05"},   {{2100, 2, 28}, "02-28-00"},
  };
  for (const Case& c : cases) {
    SetTodayForTesting(c.date);
    EXPECT_EQ(TodayText(), c.text);
  }
  SetTodayForTesting(std::nullopt);
}

TEST(TodayTextTest, TheEnvironmentSeamAndTheHostCalendar) {
  SetTodayForTesting(std::nullopt);
  ASSERT_EQ(setenv("TILLKEEP_TODAY", "1994-03-05", 1), 0);
  EXPECT_EQ(TodayText(), "03-05-94");
  // A malformed value is ignored: the host's date holds.
  ASSERT_EQ(setenv("TILLKEEP_TODAY", "1994-13-05", 1), 0);
  // Taken while the malformed value is still set, month 13 here, and compared below with the
  // host's date.
  std::string host = TodayText();
  unsetenv("TILLKEEP_TODAY");
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char expected[16];
  std::strftime(expected, sizeof expected, "%m-%d-%y", &local);
  EXPECT_EQ(host, expected);
  EXPECT_EQ(TodayText(), expected);
}

}  // namespace
}  // namespace common
