#pragma once

#include <optional>
#include <string>

namespace common {

struct CalendarDate {
  int year;   // four digits
  int month;  // 1..12
  int day;    // 1..31
};

// The host's local calendar date, unless a test has set "today": by
// SetTodayForTesting, or, for a test that runs a built program, by the
// environment variable TILLKEEP_TODAY in the form YYYY-MM-DD.
CalendarDate Today();
void SetTodayForTesting(std::optional<CalendarDate> date);

// Today as "MM-DD-YY", always 8 characters.
std::string TodayText();
std::string DateText(const CalendarDate& date);

}  // namespace common
