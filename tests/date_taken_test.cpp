// Dates taken that the calendar has not, and clocks a time zone skips: what
// the date queries, the host's JSON and its texts give for them.
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "platform/civil_days.h"
#include "platform/localtime.h"
#include "support/cli_host.h"
#include "support/exif_fixture.h"
#include "support/test_util.h"
#include "tessark/extra.h"

namespace tsk::test {
namespace {

using json = nlohmann::ordered_json;

struct DateCase {
  const char* name;
  const char* zone;
  const char* value;                // DateTimeOriginal as stored
  std::optional<std::string> iso;   // date_taken and date_time_original; none: null
  const char* clock;                // the texts' time holds it ("" when none)
};

// A date the calendar has not is no date: it is never carried into the
// next field (30 February is not 2 March). A clock that a change to daylight
// saving skips is the camera's: shown as written, not an hour later.
const DateCase kCases[] = {
    {"30 February", "UTC0", "2010:02:30 12:00:00", std::nullopt, ""},
    {"hour 25, minute 61", "UTC0", "2024:06:15 25:61:00", std::nullopt, ""},
    {"month 00", "UTC0", "2024:00:15 12:00:00", std::nullopt, ""},
    {"month 13", "UTC0", "2020:13:01 00:00:00", std::nullopt, ""},
    {"29 February of a year not leap", "UTC0", "2023:02:29 08:00:00", std::nullopt, ""},
    {"Berlin, the hour skipped in spring", "Europe/Berlin", "2024:03:31 02:30:00", "2024-03-31T02:30:00", "2:30"},
    {"New York, the hour skipped in spring", "America/New_York", "2024:03:10 02:30:00", "2024-03-10T02:30:00",
     "2:30"},
    {"Lord Howe, the half hour skipped", "Australia/Lord_Howe", "2024:10:06 02:15:00", "2024-10-06T02:15:00",
     "2:15"},
};

Bytes DateJpeg(const char* value) {
  build::TiffBuilder t(build::Order::kLittle);
  build::CameraFields fields;
  fields.dateTaken = value;
  build::AddCameraFields(t, fields);
  return build::ExifJpeg(t.Build());
}

TEST(DateTaken, ImpossibleDatesAreNoneAndSkippedClocksStayAsWritten) {
  ExifFiles files;
  Host host;
  for (const DateCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = files.Write(DateJpeg(c.value));

    // The queries, in the same zone.
    {
      ScopedEnvVar tz("TZ", c.zone);
      tzset();
      Handle h;
      ASSERT_EQ(h.Open(path), 1);
      CTime when(0);
      struct tm fields = {};
      if (!c.iso) {
        EXPECT_EQ(tskExifGetPictureTakenDate(h.get(), when), 0);
        EXPECT_EQ(when.GetTime(), -1);
        EXPECT_EQ(tskExifGetPictureTakenFields(h.get(), &fields), 0);
      } else {
        // The time is the one mktime makes of the clock; the fields are the
        // clock as written, with the offset that names that time.
        ASSERT_EQ(tskExifGetPictureTakenDate(h.get(), when), 1);
        struct tm asked = {};
        ASSERT_EQ(strptime(c.value, "%Y:%m:%d %H:%M:%S", &asked) != nullptr, true);
        asked.tm_isdst = -1;
        EXPECT_EQ(when.GetTime(), mktime(&asked));
        ASSERT_EQ(tskExifGetPictureTakenFields(h.get(), &fields), 1);
        char text[32];
        ASSERT_NE(strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields), 0u);
        EXPECT_EQ(text, *c.iso);
        const int64_t wall = DaysFromCivil(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday) * 86400 +
                             fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec;
        EXPECT_EQ(wall - fields.tm_gmtoff, when.GetTime());
      }
    }
    tzset();

    // The host's record.
    RunOptions options;
    options.env = {std::string("TZ=") + c.zone};
    Result r = host.Run({"info", "--json", path}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<json> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const json& j = lines[0];
    if (!c.iso) {
      EXPECT_TRUE(j["date_taken"].is_null()) << j["date_taken"];
      EXPECT_TRUE(j["date_time_original"].is_null()) << j["date_time_original"];
      EXPECT_TRUE(j["texts"]["date"].is_null()) << j["texts"]["date"];
      EXPECT_TRUE(j["texts"]["time"].is_null()) << j["texts"]["time"];
    } else {
      EXPECT_EQ(j["date_taken"], *c.iso);
      EXPECT_EQ(j["date_time_original"], *c.iso);
      ASSERT_TRUE(j["texts"]["time"].is_string()) << j["texts"];
      const std::string time = j["texts"]["time"];
      EXPECT_NE(time.find(c.clock), std::string::npos) << time;
    }
  }
}

}  // namespace
}  // namespace tsk::test
