#include "common/date.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace common {

namespace {

std::optional<CalendarDate> test_today;

std::optional<CalendarDate> FromEnvironment() {
  const char* value = std::getenv("TILLKEEP_TODAY");
  if (value == nullptr) return std::nullopt;
  CalendarDate date{};
  char tail = 0;
  if (std::sscanf(value, "%4d-%2d-%2d%c", &date.year, &date.month, &date.day, &tail) != 3)
    return std::nullopt;
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return std::nullopt;
  return date;
}

std::string TwoDigits(int n) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", n % 100);
  return buffer;
}

}  // namespace

void SetTodayForTesting(std::optional<CalendarDate> date) { test_today = date; }

CalendarDate Today() {
  if (test_today) return *test_today;
  if (auto date = FromEnvironment()) return *date;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string DateText(const CalendarDate& date) {
  return TwoDigits(date.month) + "-" + TwoDigits(date.day) + "-" + TwoDigits(date.year);
}

std::string TodayText() { return DateText(Today()); }

}  // namespace common
