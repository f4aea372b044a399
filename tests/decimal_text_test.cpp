// The one decimal reader of the library, as whole numbers (Exif date fields,
// profile integers) and as decimals (the factor in the profile), and the
// one day count under the date conversions.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/civil_days.h"
#include "platform/decimal_text.h"

namespace tsk::test {
namespace {

TEST(DecimalText, ReadsTheLeadingNumberAsAWholeNumberAndAsADecimal) {
  struct Case {
    const char* text;
    int whole;
    double decimal;
  } cases[] = {
      {"480", 480, 480},
      {"  -12abc", -12, -12},
      {"+7", 7, 7},
      {"\t\v\f\r\n 9", 9, 9},
      {"1.60", 1, 1.6},
      {"-0.5", 0, -0.5},
      {".5", 0, 0.5},
      {"12e3", 12, 12000},
      {"12e", 12, 12},    // an exponent without digits is not read
      {"12e+x", 12, 12},
      {"1,5", 1, 1},      // the decimal point is '.' whatever the locale
      {"abc", 0, 0},
      {"0x10", 0, 0},
      {"- 5", 0, 0},
      {"+-5", 0, 0},
      {"", 0, 0},
      {"inf", 0, 0},
      {"nan", 0, 0},
      {"2147483647", INT_MAX, 2147483647.0},
      {"99999999999999999999", INT_MAX, 1e20},
      {"-2147483648", INT_MIN, -2147483648.0},
      {"-99999999999999999999", INT_MIN, -1e20},
      {"1e999", 1, 0},    // beyond a double: 0
  };
  for (const Case& c : cases) {
    const char* end = c.text + std::strlen(c.text);
    EXPECT_EQ(ParseDecimalInt(c.text, end), c.whole) << '"' << c.text << '"';
    EXPECT_EQ(ParseDecimal(c.text), c.decimal) << '"' << c.text << '"';
    EXPECT_EQ(ParseDecimal(c.text, end), c.decimal) << '"' << c.text << '"';
  }
  EXPECT_EQ(ParseDecimal(nullptr), 0);
}

TEST(DecimalText, StopsAtTheEndOfTheRangeItIsGiven) {
  const char text[] = "2023:07:15 12:34:56";
  struct Case {
    size_t begin, end;
    int whole;
  } cases[] = {{0, 4, 2023}, {5, 7, 7}, {8, 10, 15}, {11, 13, 12}, {17, 19, 56}, {0, 2, 20}, {3, 3, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ParseDecimalInt(text + c.begin, text + c.end), c.whole) << c.begin << ".." << c.end;
  EXPECT_EQ(ParseDecimal(text, text + 2), 20);
  const char exponent[] = "5e3";
  EXPECT_EQ(ParseDecimal(exponent, exponent + 2), 5);  // "5e" alone has no exponent
}

TEST(DecimalText, FormatsFixedDecimalsAsTheCLocaleDoes) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  } cases[] = {{4.8, 2, "4.80"}, {-0.5, 2, "-0.50"}, {1.005, 2, "1.00"}, {2.5, 0, "2"}, {1e21, 1, "1000000000000000000000.0"}};
  for (const Case& c : cases) EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << c.value;
}

TEST(CivilDays, CountsDaysOfTheGregorianCalendar) {
  struct Case {
    int64_t year, month, day, days;
  } cases[] = {
      {1970, 1, 1, 0},       {1969, 12, 31, -1},   {2000, 2, 29, 11016},   {2000, 3, 1, 11017},
      {1900, 3, 1, -25508},  {2038, 1, 19, 24855}, {1600, 1, 1, -135140}, {0, 3, 1, -719468},
      {2024, 1, 0, 19722},   // day 0: the last of the month before
      {2024, 1, 32, 19754},  // past the month's end: simply added
      {-1, 1, 1, -719893},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DaysFromCivil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;
  static_assert(DaysFromCivil(1970, 1, 2) == 1);
}

}  // namespace
}  // namespace tsk::test
