#include "platform/localtime.h"

#include <climits>

namespace tsk {

int64_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm = {};
  // Far-out years would overflow tm_year; they are outside the range anyway.
  if (year < 1900 - 1000 || year > 1900 + 100000) return -1;
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  if (t == static_cast<time_t>(-1)) return -1;
  if (t < 0 || t > INT32_MAX) return -1;
  return static_cast<int64_t>(t);
}

bool BreakLocalTime(int64_t t, struct tm* out) {
  time_t tt = static_cast<time_t>(t);
  return localtime_r(&tt, out) != nullptr;
}

}  // namespace tsk
