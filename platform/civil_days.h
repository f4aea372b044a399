// Day numbers of the proleptic Gregorian calendar, without any time zone.
#ifndef TSK_PLATFORM_CIVIL_DAYS_H
#define TSK_PLATFORM_CIVIL_DAYS_H

#include <cstdint>

namespace tsk {

// Days from 1970-01-01 to year-month-day (negative before it). month is
// 1..12; day may lie outside its month and is simply added (day 0 is the
// last day of the month before). Exact for every year an int64 day count
// holds, before year 1 too (year 0 is 1 BC).
constexpr int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The calendar date of day number days (days from 1970-01-01), the
// inverse of DaysFromCivil: month 1..12, day 1..31.
constexpr void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = yoe + era * 400 + (*month <= 2);
}

// Whether year-month-day hour:minute:second names a time of the calendar:
// month 1 to 12, a day of that month (29 February in leap years only), hour
// 0 to 23, minute and second 0 to 59. Any year is taken.
constexpr bool IsCalendarTime(int64_t year, int month, int day, int hour, int minute, int second) {
  if (month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
      second > 59)
    return false;
  const int64_t next = month == 12 ? DaysFromCivil(year + 1, 1, 1) : DaysFromCivil(year, month + 1, 1);
  return day <= next - DaysFromCivil(year, month, 1);
}

}  // namespace tsk

#endif  // TSK_PLATFORM_CIVIL_DAYS_H
