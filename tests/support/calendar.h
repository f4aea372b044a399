// Calendar fields for the tests of date texts and local time.
#ifndef TSK_TESTS_SUPPORT_CALENDAR_H
#define TSK_TESTS_SUPPORT_CALENDAR_H

#include <ctime>

namespace tsk::test {

// The fields of a date and time as mktime takes them: month 1 to 12 here,
// tm_isdst -1 (daylight saving as the zone's rules decide it), the fields
// mktime fills in (weekday, day of the year, offset, zone) empty.
inline struct tm CalendarFields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return t;
}

}  // namespace tsk::test

#endif  // TSK_TESTS_SUPPORT_CALENDAR_H
