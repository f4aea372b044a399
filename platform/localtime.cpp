// Local-time conversions.
//
// mktime re-reads the time zone on every call (with TZ unset, glibc looks at
// /etc/localtime each time: a system call per date). Dates taken are almost
// never near a daylight-saving change, so the local time is solved here with
// localtime_r, which uses the zone already loaded, and mktime is asked only
// where its rules for changes matter: when the zone's offset is not the same
// a day before and after the answer. Both give the same result wherever the
// fast answer is taken. The zone is refreshed when TZ changes and otherwise
// at most once a second, so a changed system zone is seen within a second.
// What is remembered between calls is per thread, so calls on different
// threads never share it (the C library serialises its zone itself).
#include "platform/localtime.h"

#include <climits>
#include <cstring>
#include <string>

#include "platform/civil_days.h"
#include "platform/env.h"

namespace tsk {
namespace {

// Brings the process's zone up to date when TZ changed or a second passed.
void RefreshZone(Env* env) {
  thread_local std::string lastTz, tz;
  thread_local bool haveTz = false, loaded = false;
  thread_local int64_t lastCheck = 0;
  const bool tzSet = env->GetVariable("TZ", &tz);
  const int64_t now = env->WallSeconds();
  const bool tzChanged = tzSet != haveTz || (tzSet && lastTz != tz);
  if (!loaded || tzChanged || now != lastCheck) {
    env->LoadTimeZone();
    loaded = true;
    haveTz = tzSet;
    if (tzSet) lastTz = tz;
    else lastTz.clear();
    lastCheck = now;
  }
}

bool OffsetAt(Env* env, int64_t t, long* offset) {
  struct tm tm;
  if (!env->LocalFields(t, &tm)) return false;
  *offset = tm.tm_gmtoff;
  return true;
}

// Every time a 64-bit time_t holds is a date; -1 stays the failure value.
int64_t InRange(int64_t t) { return t; }

int64_t SlowMakeLocalTime(Env* env, int year, int month, int day, int hour, int minute, int second) {
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return InRange(env->LocalSeconds(&tm));
}

// MakeLocalTime with the zone already brought up to date.
int64_t SolveLocalTime(Env* env, int year, int month, int day, int hour, int minute, int second) {
  // Year 0 and below is no date (an all-zero or blank date reads as year
  // 0); far-out years would overflow tm_year.
  if (year < 1 || year > 1900 + 100000) return -1;
  // The fields as seconds on a clock without zone; months carry into years.
  const int64_t m0 = int64_t(month) - 1;
  const int64_t y = year + (m0 >= 0 ? m0 / 12 : -((11 - m0) / 12));
  const int64_t m = m0 - (y - year) * 12 + 1;
  const int64_t local = DaysFromCivil(y, m, 1) * 86400 + (int64_t(day) - 1) * 86400 + int64_t(hour) * 3600 +
                        int64_t(minute) * 60 + second;
  // Outside the years the zone rules are tabulated for, mktime decides.
  if (local < -2 * 86400 || local > int64_t(INT32_MAX) + 2 * 86400)
    return SlowMakeLocalTime(env, year, month, day, hour, minute, second);
  // The offset is first guessed as the last one found (dates of one
  // collection share a zone and mostly a season), then from the time itself.
  thread_local long lastOffset = 0;
  long offset = lastOffset, at, before, after;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1) {
      long guess;
      if (!OffsetAt(env, local, &guess) || !OffsetAt(env, local - guess, &offset))
        break;
      if (offset == lastOffset) break;  // the same guess again fails again
    }
    const int64_t t = local - offset;
    if (OffsetAt(env, t, &at) && at == offset && OffsetAt(env, t - 86400, &before) && before == offset &&
        OffsetAt(env, t + 86400, &after) && after == offset) {
      lastOffset = offset;
      return InRange(t);
    }
  }
  return SlowMakeLocalTime(env, year, month, day, hour, minute, second);
}

}  // namespace

int64_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second) {
  Env* env = Env::Current();
  RefreshZone(env);
  return SolveLocalTime(env, year, month, day, hour, minute, second);
}

int64_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second, struct tm* fields) {
  Env* env = Env::Current();
  RefreshZone(env);
  const int64_t t = SolveLocalTime(env, year, month, day, hour, minute, second);
  struct tm broken;
  if (t != -1 && env->LocalFields(t, &broken)) *fields = broken;
  return t;
}

bool BreakLocalTime(int64_t t, struct tm* out) {
  Env* env = Env::Current();
  RefreshZone(env);
  return env->LocalFields(t, out);
}

}  // namespace tsk
