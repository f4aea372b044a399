#include "platform/date_format.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <ctime>
#include <memory>
#include <string>

#include "support/calendar.h"
#include "support/test_util.h"

namespace {

using tsk::test::CalendarFields;

class DateFormatTest : public ::testing::Test {
 protected:
  void TearDown() override { tsk::SetDateFormatLocale(nullptr); }
};

// Texts of the ICU 72 data (Debian 12). American English puts a narrow
// no-break space (U+202F) between the time and AM/PM.
TEST_F(DateFormatTest, LongDateAndShortTimePerLocale) {
  struct Case {
    const char* locale;
    struct tm fields;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {"en_US", CalendarFields(2026, 12, 22, 15, 36, 7), "December 22, 2026", "3:36\u202FPM"},
      {"en_US", CalendarFields(2026, 1, 5, 0, 5, 59), "January 5, 2026", "12:05\u202FAM"},  // seconds do not round up
      {"en_US", CalendarFields(1999, 7, 4, 9, 0, 0), "July 4, 1999", "9:00\u202FAM"},
      {"de_DE", CalendarFields(2026, 12, 22, 15, 36, 7), "22. Dezember 2026", "15:36"},
      {"de_DE", CalendarFields(2026, 1, 5, 0, 5, 59), "5. Januar 2026", "00:05"},
      {"fr_FR", CalendarFields(2026, 12, 22, 9, 5, 0), "22 décembre 2026", "09:05"},
      {"zh_CN", CalendarFields(2026, 1, 5, 15, 36, 7), "2026年1月5日", "15:36"},
      {"en_GB", CalendarFields(2024, 2, 29, 23, 59, 59), "29 February 2024", "23:59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.date);
    tsk::SetDateFormatLocale(c.locale);
    EXPECT_EQ(tsk::FormatLongDate(c.fields), c.date);
    EXPECT_EQ(tsk::FormatShortTime(c.fields), c.time);
  }
}

// The fields are already local time: whatever the process's time zone (for
// the C library or as ICU's default), a late evening on New Year's Eve stays
// on that day and hour.
TEST_F(DateFormatTest, FieldsAreShownWithoutZoneConversion) {
  std::unique_ptr<icu::TimeZone> savedIcuZone(icu::TimeZone::createDefault());
  const struct {
    const char* tz;
    const char* icuZone;
  } zones[] = {
      {"UTC0", "Etc/UTC"},
      {"XYZ-9", "Asia/Tokyo"},
      {"ABC+11", "Pacific/Kiritimati"},
      {"America/New_York", "America/Los_Angeles"},
  };
  for (const auto& z : zones) {
    SCOPED_TRACE(z.tz);
    tsk::test::ScopedEnvVar tz("TZ", z.tz);
    tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(z.icuZone));
    tsk::SetDateFormatLocale("en_US");  // new formatters, made under this zone
    struct tm t = CalendarFields(2026, 12, 31, 23, 30, 0);
    EXPECT_EQ(tsk::FormatLongDate(t), "December 31, 2026");
    EXPECT_EQ(tsk::FormatShortTime(t), "11:30\u202FPM");
  }
  icu::TimeZone::adoptDefault(savedIcuZone.release());
  tzset();
}

// Without a chosen locale the texts follow ICU's default locale.
TEST_F(DateFormatTest, UserLocaleIsIcusDefault) {
  const icu::Locale saved = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("de_DE"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  tsk::SetDateFormatLocale(nullptr);
  struct tm t = CalendarFields(2026, 12, 22, 15, 36, 7);
  EXPECT_EQ(tsk::FormatLongDate(t), "22. Dezember 2026");
  EXPECT_EQ(tsk::FormatShortTime(t), "15:36");

  icu::Locale::setDefault(saved, status);
  tsk::SetDateFormatLocale(nullptr);
}

}  // namespace
