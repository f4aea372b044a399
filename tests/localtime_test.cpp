// Local time from calendar fields: the same answers as mktime in every zone,
// daylight-saving changes included, and the range rule.
#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <string>

#include "platform/localtime.h"
#include "support/calendar.h"
#include "support/test_util.h"

namespace tsk::test {
namespace {

int64_t Reference(int y, int mo, int d, int h, int mi, int s) {
  struct tm tm = CalendarFields(y, mo, d, h, mi, s);
  return mktime(&tm);
}

const char* const kZones[] = {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe",
                              "Asia/Kolkata", "America/Sao_Paulo", "Pacific/Chatham"};

bool SameFields(const struct tm& a, const struct tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
         a.tm_min == b.tm_min && a.tm_sec == b.tm_sec && a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday &&
         a.tm_isdst == b.tm_isdst && a.tm_gmtoff == b.tm_gmtoff && std::string(a.tm_zone) == b.tm_zone;
}

// One local date against mktime's answer, its fields too; a mismatch is
// counted and the first five are reported.
void ExpectAgreesWithMktime(int y, int mo, int d, int h, int mi, int s, int* mismatches) {
  const int64_t want = Reference(y, mo, d, h, mi, s);
  struct tm fields = {}, wantFields = {};
  const time_t wt = static_cast<time_t>(want);
  localtime_r(&wt, &wantFields);
  const int64_t got = MakeLocalTime(y, mo, d, h, mi, s, &fields);
  if ((got != want || !SameFields(fields, wantFields)) && ++*mismatches <= 5)
    ADD_FAILURE() << "day " << d << " " << h << ":" << mi << " got " << got << " want " << want;
}

// Runs walk(&mismatches) in each zone of kZones in turn, with TZ set and
// taken and a count of mismatches for ExpectAgreesWithMktime.
template <class Walk>
void InEveryZone(Walk walk) {
  for (const char* zone : kZones) {
    ScopedEnvVar tz("TZ", zone);
    tzset();
    SCOPED_TRACE(zone);
    int mismatches = 0;
    walk(&mismatches);
  }
  tzset();
}

// Every 15 minutes through two years with changes in every zone, forwards
// and then backwards (so that later dates fall between ones answered
// before), the fields too; and a coarse walk over the whole range.
TEST(LocalTime, AgreesWithMktimeEverywhere) {
  InEveryZone([](int* mismatches) {
    constexpr int kSteps = 2 * 366 * 24 * 4;
    for (int step = 0; step < 2 * kSteps && *mismatches < 5; ++step) {
      const int at = step < kSteps ? step : 2 * kSteps - 1 - step;
      const int y = 2023, mo = 1, d = 1 + at / 96, h = at % 96 / 4, mi = at % 4 * 15, s = 30;
      ExpectAgreesWithMktime(y, mo, d, h, mi, s, mismatches);
    }
    for (int64_t hours = 0; hours < 69LL * 366 * 24; hours += 7 * 24 + 13) {
      const int d = 1 + static_cast<int>(hours / 24), h = static_cast<int>(hours % 24);
      ASSERT_EQ(MakeLocalTime(1970, 1, d, h, 7, 11), Reference(1970, 1, d, h, 7, 11)) << d << " " << h;
    }
  });
}

// Dates of many periods in turn, as a folder of several cameras and trips
// gives them: more periods than are remembered at once, in both halves of
// the daylight-saving year, each met again after the others.
TEST(LocalTime, AgreesWithMktimeOnDatesOfPeriodsInTurn) {
  InEveryZone([](int* mismatches) {
    for (int step = 0; step < 4000 && *mismatches < 5; ++step) {
      const int period = step * 7 % 45;  // 45 periods, 17 days apart
      const int y = 2022, mo = 1, d = 1 + period * 17 + step % 3, h = step * 5 % 24, mi = step % 60, s = 7;
      ExpectAgreesWithMktime(y, mo, d, h, mi, s, mismatches);
    }
  });
}

TEST(LocalTime, FieldsCarryAndTheRangeHolds) {
  ScopedEnvVar tz("TZ", "Europe/Berlin");
  tzset();
  struct Case {
    int y, mo, d, h, mi, s;
  };
  const Case cases[] = {
      {2020, 13, 1, 0, 0, 0},    {2020, 0, 1, 0, 0, 0},      {2020, -11, 1, 0, 0, 0},  {2020, 2, 30, 0, 0, 0},
      {2020, 3, 0, 25, 61, 61},  {2021, 1, 1, 0, 0, -1},     {1970, 1, 1, 0, 0, 0},    {1969, 12, 31, 23, 0, 0},
      {1901, 1, 1, 0, 0, 0},     {2038, 1, 19, 3, 14, 7},    {2038, 1, 19, 4, 14, 8},  {2040, 1, 1, 0, 0, 0},
      {2020, 1, 1, 0, 0, INT_MAX}, {2020, 1, INT_MAX, 0, 0, 0}, {2020, 3, 29, 2, 30, 0}, {2020, 10, 25, 2, 30, 0},
      // Years 1 and on are dates, far before 1970 and after 2038 too.
      {1900, 1, 1, 0, 0, 0},     {1, 1, 1, 0, 0, 0},         {2106, 2, 7, 6, 28, 16},  {9999, 12, 31, 23, 59, 59},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakeLocalTime(c.y, c.mo, c.d, c.h, c.mi, c.s), Reference(c.y, c.mo, c.d, c.h, c.mi, c.s))
        << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
  // Year 0 is none.
  EXPECT_EQ(MakeLocalTime(0, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(MakeLocalTime(0, 1, 1, 0, 0, 0), -1);
}

// A changed TZ is taken at the next call, as mktime takes it.
TEST(LocalTime, FollowsAChangedZone) {
  int64_t berlin, tokyo;
  {
    ScopedEnvVar tz("TZ", "Europe/Berlin");
    berlin = MakeLocalTime(2024, 6, 15, 12, 0, 0);
  }
  {
    ScopedEnvVar tz("TZ", "Asia/Tokyo");
    tokyo = MakeLocalTime(2024, 6, 15, 12, 0, 0);
  }
  EXPECT_EQ(berlin - tokyo, 7 * 3600);
  tzset();
}

}  // namespace
}  // namespace tsk::test
