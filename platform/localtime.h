// Calendar conversions in the process's local time zone.
#ifndef TSK_PLATFORM_LOCALTIME_H
#define TSK_PLATFORM_LOCALTIME_H

#include <cstdint>
#include <ctime>

namespace tsk {

// Seconds since 1970 for the local time year-month-day hour:minute:second,
// with daylight saving decided by the time zone rules. Fields out of range
// carry into the next larger field as mktime does (month 13 is January of the
// next year). Any time a 64-bit time_t holds is a result, before 1970 and
// after 2038 too. Returns -1 when the conversion fails, and for a year below
// 1 (an all-zero or blank date).
int64_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second);

// The same, and *fields = the result broken into local calendar fields (as
// BreakLocalTime gives them), with one look at the zone for both. fields is
// left as it was when the result is -1 or cannot be broken.
int64_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second, struct tm* fields);

// Breaks t into local calendar fields. Returns false when it cannot.
bool BreakLocalTime(int64_t t, struct tm* out);

}  // namespace tsk

#endif  // TSK_PLATFORM_LOCALTIME_H
