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
//
// Each fast answer has the same offset a day before and after it; that
// stretch of time is kept (and joined to a kept one it touches), so a later
// date whose day before and after lie inside a kept stretch is answered,
// fields included, by arithmetic alone: the checks would find the same
// offset there. Photos of a collection come a few at a time from the same
// days, and a folder mixes a few cameras or trips, so the stretches of the
// last few periods are kept and most dates cost no zone lookup at all. A
// zone load forgets them.
//
// The C library answers each localtime_r under one process-wide lock, so
// threads reading dates spread over years would queue on it. The zone file
// the rules were loaded from (platform/zone_file.h) says how far the
// offset found for a date holds, a season rather than a day; where the
// library's own answers at that stretch's first and last second agree with
// the file, the whole stretch is kept, and a thread asks the library a few
// times per season it meets, not per date.
#include "platform/localtime.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "platform/civil_days.h"
#include "platform/env.h"
#include "platform/zone_file.h"

namespace tsk {
namespace {

// A stretch of time, in seconds since 1970, with one offset, daylight-saving
// flag and zone name throughout.
struct SteadyStretch {
  uint64_t zoneLoad = 0;  // the zone load it was found under; 0: none
  int64_t from = 0, to = 0;
  struct tm state = {};  // tm_gmtoff, tm_isdst and tm_zone hold
};

// What this thread knows of the zone, in one place so that a conversion
// finds it with one look-up of the thread's storage.
struct ThreadZone {
  // Counts the zone loads: what was learnt of the zone holds while it stands.
  uint64_t zoneLoads = 0;
  std::string lastTz, tz;
  bool haveTz = false, loaded = false;
  int64_t lastCheck = 0;
  uint64_t lastEnv = 0;
  long lastOffset = 0;  // the offset of the last date the checks answered
  // The zone file of the last load, and what it says (when it parsed).
  std::string zoneBytes;
  ZoneFileRules rules;
  bool haveRules = false;
  // The kept stretches: the last one that answered is looked at first, a
  // new one that touches none takes the place of the oldest.
  static constexpr int kKept = 32;
  SteadyStretch kept[kKept];
  int last = 0;  // the one that answered or was kept last
  int next = 0;  // the one a new stretch replaces
};
thread_local ThreadZone t_zone;

// The functions given the thread's ThreadZone are kept from being copied
// for t_zone in particular (noclone): such a copy looks the thread's storage
// up again at every use of it.

// Reads the zone file of the zone just loaded, parsing it again only when
// its bytes changed (a zone file is never empty). Without it, or short of
// memory for it, the checks alone decide, as they always can.
__attribute__((noclone)) void ReadRules(Env* env, ThreadZone& z) {
  try {
    std::string bytes;
    if (!env->ReadZoneFile(&bytes)) {
      z.haveRules = false;
      z.zoneBytes.clear();
      return;
    }
    // The same bytes: what was found of them stands, a refusal too.
    if (!z.zoneBytes.empty() && bytes == z.zoneBytes) return;
    z.zoneBytes.swap(bytes);
    z.haveRules = ParseZoneFile(reinterpret_cast<const uint8_t*>(z.zoneBytes.data()), z.zoneBytes.size(), &z.rules);
  } catch (const std::bad_alloc&) {
    z.haveRules = false;
    z.zoneBytes.clear();
  }
}

// Brings the process's zone up to date when TZ changed, a second passed or
// another Env took over.
__attribute__((noclone)) void RefreshZone(Env* env, ThreadZone& z) {
  const bool tzSet = env->GetVariable("TZ", &z.tz);
  const int64_t now = env->WallSeconds();
  const uint64_t envNow = Env::Generation();
  const bool tzChanged = tzSet != z.haveTz || (tzSet && z.lastTz != z.tz);
  if (!z.loaded || tzChanged || now != z.lastCheck || envNow != z.lastEnv) {
    env->LoadTimeZone();
    ++z.zoneLoads;
    z.lastEnv = envNow;
    z.loaded = true;
    z.haveTz = tzSet;
    if (tzSet) z.lastTz = z.tz;
    else z.lastTz.clear();
    z.lastCheck = now;
    ReadRules(env, z);
  }
}

bool OffsetAt(Env* env, int64_t t, long* offset) {
  struct tm tm;
  if (!env->LocalFields(t, &tm)) return false;
  *offset = tm.tm_gmtoff;
  return true;
}

// Whether two zone names are the same, either of them one the C library
// handed out in a tm's tm_zone. It makes those names under its zone lock,
// which ThreadSanitizer cannot see, and keeps them for good; this is the one
// place that reads them, so that the suppression of that unseen lock
// (tests/tsan.supp) covers these reads and nothing else of this file.
__attribute__((noinline)) bool SameZoneName(const char* a, const char* b) {
  return a == b || (a && b && std::strcmp(a, b) == 0);
}

bool SameZoneState(const struct tm& a, const struct tm& b) {
  return a.tm_gmtoff == b.tm_gmtoff && a.tm_isdst == b.tm_isdst && SameZoneName(a.tm_zone, b.tm_zone);
}

// The kept stretch of the current zone load that holds the day before and
// after local read with the stretch's offset, or null.
__attribute__((noclone)) const SteadyStretch* StretchFor(ThreadZone& z, int64_t local) {
  auto holds = [&](const SteadyStretch& s) {
    const int64_t t = local - s.state.tm_gmtoff;
    return s.zoneLoad == z.zoneLoads && t - 86400 >= s.from && t + 86400 <= s.to;
  };
  if (holds(z.kept[z.last])) return &z.kept[z.last];
  for (int i = 0; i < ThreadZone::kKept; ++i)
    if (holds(z.kept[i])) {
      z.last = i;
      return &z.kept[i];
    }
  return nullptr;
}

// The local calendar fields of local (seconds on a clock without zone) in
// the stretch's state.
void FieldsOf(int64_t local, const struct tm& state, struct tm* out) {
  const int64_t days = (local >= 0 ? local : local - 86399) / 86400;
  const int64_t secs = local - days * 86400;
  int64_t year;
  int month, day;
  CivilFromDays(days, &year, &month, &day);
  if (out != &state) *out = state;  // broken in place from a kept state too
  out->tm_year = static_cast<int>(year - 1900);
  out->tm_mon = month - 1;
  out->tm_mday = day;
  out->tm_hour = static_cast<int>(secs / 3600);
  out->tm_min = static_cast<int>(secs / 60 % 60);
  out->tm_sec = static_cast<int>(secs % 60);
  out->tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  out->tm_yday = static_cast<int>(days - DaysFromCivil(year, 1, 1));
}

// The times the arithmetic answers at all (SolveLocalTime asks mktime
// outside them), with room for any offset: a stretch need reach no further.
constexpr int64_t kFirstKept = -4 * 86400;
constexpr int64_t kLastKept = int64_t(INT32_MAX) + 4 * 86400;

// Widens *found (a day either side of t, with the state at of t) to the
// whole stretch the zone file gives t. The file is the one the zone's
// rules were loaded from (Env::ReadZoneFile); one that plainly is not is
// caught before it is believed: the file's type there must be the state at
// t, and the zone's state at the stretch's first and last second and at
// points spread evenly through it must be that state too. A file caught
// disagreeing is not asked again until its bytes change. Otherwise *found
// stays as it is.
void WidenByRules(Env* env, ThreadZone& z, int64_t t, const struct tm& at, SteadyStretch* found) {
  if (!z.haveRules || !at.tm_zone) return;
  int64_t from, to;
  const ZoneType* type;
  if (!SteadyStretchAt(z.rules, t, &from, &to, &type)) return;
  if (type->offset != at.tm_gmtoff || type->dst != (at.tm_isdst > 0) ||
      !SameZoneName(type->name.c_str(), at.tm_zone)) {
    z.haveRules = false;
    return;
  }
  from = std::max(from, kFirstKept);
  to = std::min(to, kLastKept);
  if (from > found->from || to < found->to) {  // the checks saw the state hold further than the file says
    z.haveRules = false;
    return;
  }
  // The inner points step by the golden ratio's fraction of the stretch:
  // evenly spread, and not all at one time of year as a step near a whole
  // number of years would put them.
  constexpr int kPoints = 16;
  const double span = static_cast<double>(to - 1 - from);
  for (int i = 0; i <= kPoints + 1; ++i) {
    const double where = i * 0.6180339887498949;
    const int64_t probe = i == 0 ? from : i == kPoints + 1 ? to - 1
                                        : from + static_cast<int64_t>(span * (where - static_cast<int64_t>(where)));
    struct tm there;
    if (!env->LocalFields(probe, &there) || !SameZoneState(there, at)) {
      z.haveRules = false;
      return;
    }
  }
  found->from = from;
  found->to = to;
}

// Keeps what the checks found around t (the fields at t, a day before and a
// day after): the stretch from a day before to a day after has one state
// when the three agree on it, and the zone file may show it reaching
// further. Kept only where the fields at t are the arithmetic ones (a zone
// that counts leap seconds has them differ).
__attribute__((noclone)) void KeepStretch(Env* env, ThreadZone& z, int64_t t, int64_t local, const struct tm& at,
                                          const struct tm& before, const struct tm& after) {
  if (!SameZoneState(at, before) || !SameZoneState(at, after)) return;
  SteadyStretch found;
  found.zoneLoad = z.zoneLoads;
  found.from = t - 86400;
  found.to = t + 86400;
  found.state = at;
  struct tm computed;
  FieldsOf(local, found.state, &computed);
  if (computed.tm_year != at.tm_year || computed.tm_yday != at.tm_yday || computed.tm_hour != at.tm_hour ||
      computed.tm_min != at.tm_min || computed.tm_sec != at.tm_sec || computed.tm_wday != at.tm_wday)
    return;
  WidenByRules(env, z, t, at, &found);
  for (int i = 0; i < ThreadZone::kKept; ++i) {
    SteadyStretch& s = z.kept[i];
    if (s.zoneLoad == found.zoneLoad && SameZoneState(s.state, at) && found.from <= s.to && found.to >= s.from) {
      if (s.from > found.from) s.from = found.from;  // one state on both: on their union too
      if (s.to < found.to) s.to = found.to;
      z.last = i;
      return;
    }
  }
  z.kept[z.next] = found;
  z.last = z.next;
  z.next = (z.next + 1) % ThreadZone::kKept;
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

// MakeLocalTime with the zone already brought up to date; *kept (when
// given) gets the local fields of the answer.
__attribute__((noclone)) int64_t SolveLocalTime(Env* env, ThreadZone& z, int year, int month, int day, int hour, int minute, int second,
                       KeptFields* kept) {
  // Year 0 and below is no date (an all-zero or blank date reads as year
  // 0); far-out years would overflow tm_year.
  if (year < 1 || year > 1900 + 100000) return -1;
  // The fields as seconds on a clock without zone; months carry into years.
  const int64_t m0 = int64_t(month) - 1;
  const int64_t y = year + (m0 >= 0 ? m0 / 12 : -((11 - m0) / 12));
  const int64_t m = m0 - (y - year) * 12 + 1;
  const int64_t local = DaysFromCivil(y, m, 1) * 86400 + (int64_t(day) - 1) * 86400 + int64_t(hour) * 3600 +
                        int64_t(minute) * 60 + second;
  // mktime decides where the checks cannot: with the fields broken from
  // its answer.
  auto slow = [&] {
    const int64_t t = SlowMakeLocalTime(env, year, month, day, hour, minute, second);
    struct tm broken;
    if (kept && t != -1 && env->LocalFields(t, &broken)) {
      kept->broken = true;
      kept->fields = broken;
    }
    return t;
  };
  // Outside the years the zone rules are tabulated for, mktime decides.
  if (local < -2 * 86400 || local > int64_t(INT32_MAX) + 2 * 86400) return slow();
  if (const SteadyStretch* steady = StretchFor(z, local)) {
    if (kept) {
      kept->broken = false;
      kept->local = local;
      kept->fields = steady->state;
    }
    return InRange(local - steady->state.tm_gmtoff);
  }
  // The offset is first guessed as the last one found (dates of one
  // collection share a zone and mostly a season), then from the time itself.
  long offset = z.lastOffset;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1) {
      long guess;
      if (!OffsetAt(env, local, &guess) || !OffsetAt(env, local - guess, &offset))
        break;
      if (offset == z.lastOffset) break;  // the same guess again fails again
    }
    const int64_t t = local - offset;
    struct tm at, before, after;
    if (env->LocalFields(t, &at) && at.tm_gmtoff == offset && env->LocalFields(t - 86400, &before) &&
        before.tm_gmtoff == offset && env->LocalFields(t + 86400, &after) && after.tm_gmtoff == offset) {
      z.lastOffset = offset;
      KeepStretch(env, z, t, local, at, before, after);
      if (kept) {
        kept->broken = true;
        kept->fields = at;
      }
      return InRange(t);
    }
  }
  return slow();
}

}  // namespace

int64_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second) {
  return MakeLocalTime(year, month, day, hour, minute, second, static_cast<KeptFields*>(nullptr));
}

int64_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second, KeptFields* kept) {
  Env* env = Env::Current();
  ThreadZone& z = t_zone;
  RefreshZone(env, z);
  return SolveLocalTime(env, z, year, month, day, hour, minute, second, kept);
}

int64_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second, struct tm* fields) {
  if (!fields) return MakeLocalTime(year, month, day, hour, minute, second, static_cast<KeptFields*>(nullptr));
  KeptFields kept;
  kept.fields = *fields;  // stays when the time cannot be broken
  const int64_t t = MakeLocalTime(year, month, day, hour, minute, second, &kept);
  *fields = BreakKeptFields(&kept);
  return t;
}

const struct tm& BreakKeptFields(KeptFields* kept) {
  if (!kept->broken) {
    FieldsOf(kept->local, kept->fields, &kept->fields);
    kept->broken = true;
  }
  return kept->fields;
}

void KeepWrittenClock(int64_t t, int year, int month, int day, int hour, int minute, int second, KeptFields* kept) {
  // Fields the stretches' arithmetic gave are the clock itself; broken ones
  // differ from it only in a skipped hour.
  if (!kept->broken || t == -1) return;
  const struct tm& f = kept->fields;
  if (f.tm_year == year - 1900 && f.tm_mon == month - 1 && f.tm_mday == day && f.tm_hour == hour &&
      f.tm_min == minute && f.tm_sec == second)
    return;
  const int64_t wall = DaysFromCivil(year, month, day) * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
  const int64_t used = wall - t;
  struct tm state = f;
  // The other side of the change lies the gap's length away from t.
  struct tm side;
  if (BreakLocalTime(t + (used - f.tm_gmtoff), &side) && side.tm_gmtoff == used) state = side;
  state.tm_gmtoff = used;
  FieldsOf(wall, state, &kept->fields);
}

bool BreakLocalTime(int64_t t, struct tm* out) {
  Env* env = Env::Current();
  RefreshZone(env, t_zone);
  return env->LocalFields(t, out);
}

}  // namespace tsk
