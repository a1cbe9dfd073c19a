/*
 * Chooses the date the program works with and writes dates as month-day-year text. A date held in
 * the shared test_today wins, then a well-formed TILLKEEP_TODAY, then the system clock in local
 * time. The choice is made afresh at each call, so two calls on either side of midnight can
 * differ.
 */
#include "common/date.h"

#include <cstdlib>
#include <ctime>

namespace common {

namespace {

std::optional<CalendarDate> test_today;

// Digits only, exactly `count` of them, from `at` on.
bool ReadDigits(const char*& at, int count, int& value) {
  value = 0;
  for (int i = 0; i < count; ++i, ++at) {
    if (*at < '0' || *at > '9') return false;
    value = value * 10 + (*at - '0');
  }
  return true;
}

// TILLKEEP_TODAY as YYYY-MM-DD; anything else is ignored.
std::optional<CalendarDate> FromEnvironment() {
  const char* at = std::getenv("TILLKEEP_TODAY");
  if (at == nullptr) return std::nullopt;
  CalendarDate date{};
  // The chain stops at the first mismatch, and the terminating zero is itself one, so a short
  // value such as "2024-1" is not read past its end.
  if (!ReadDigits(at, 4, date.year) || *at++ != '-' || !ReadDigits(at, 2, date.month) ||
      *at++ != '-' || !ReadDigits(at, 2, date.day) || *at != '\0')
    return std::nullopt;
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return std::nullopt;
  return date;
}

void AppendTwoDigits(std::string& text, int n) {
  // Drops the century: 2005 leaves 5, written "05".
  n %= 100;
  text += static_cast<char>('0' + n / 10);
  text += static_cast<char>('0' + n % 10);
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
  std::string text;
  AppendTwoDigits(text, date.month);
  text += '-';
  AppendTwoDigits(text, date.day);
  text += '-';
  AppendTwoDigits(text, date.year);
  return text;
}

std::string TodayText() { return DateText(Today()); }

}  // namespace common
