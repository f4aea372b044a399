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

// A time's local calendar fields, kept as the conversion left them: either
// the fields themselves or what they are broken from (the time on a clock
// without zone and the zone's state at it). Most readers of a date want its
// seconds alone, and breaking out the fields costs as much as the rest of a
// conversion that the kept zone rules answer.
struct KeptFields {
  bool broken = true;     // fields holds the fields themselves
  int64_t local = 0;      // not broken: the time on a clock without zone
  struct tm fields = {};  // not broken: the zone's state (offset, daylight saving, name)
};

// The same, and *kept = the result's fields, to be broken out with
// BreakKeptFields. *kept is left as it was when the result is -1 or cannot
// be broken.
int64_t MakeLocalTime(int year, int month, int day, int hour, int minute, int second, KeptFields* kept);

// The fields *kept holds, broken out; from then on *kept holds them broken.
// Gives exactly what MakeLocalTime with struct tm* would have given.
const struct tm& BreakKeptFields(KeptFields* kept);

// For t, the result of MakeLocalTime for a date of the calendar (month 1 to
// 12, a day of that month, hour 0 to 23, minute and second 0 to 59) with
// *kept its fields: where the zone skips that clock (the hour a change to
// daylight saving leaves out), *kept becomes the clock as written, with the
// offset t was made with (the zone's state on the side of the change that
// offset belongs to), so the time shown is the one the camera showed and the
// fields still name t. Elsewhere *kept stays as it was.
void KeepWrittenClock(int64_t t, int year, int month, int day, int hour, int minute, int second, KeptFields* kept);

// Breaks t into local calendar fields. Returns false when it cannot.
bool BreakLocalTime(int64_t t, struct tm* out);

}  // namespace tsk

#endif  // TSK_PLATFORM_LOCALTIME_H
