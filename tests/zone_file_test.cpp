// Zone files: the stretches of one local-time type they give, on files built
// here and on the system's own zone database beside the C library's
// answers; and local time that keeps its answers whatever the file says,
// while asking the C library a few times per season instead of per date.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/localtime.h"
#include "builder/zone_file_builder.h"
#include "platform/zone_file.h"
#include "support/calendar.h"
#include "support/fault_env.h"
#include "support/test_util.h"

namespace tsk::test {
namespace {

using build::ZoneFileBytes;
using build::ZoneKind;
using build::ZoneSpec;

bool Parse(const std::string& bytes, ZoneFileRules* rules) {
  return ParseZoneFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), rules);
}

const ZoneKind kCet{3600, false, "CET"}, kCest{7200, true, "CEST"}, kLmt{561, false, "LMT"},
    kMsk{10800, false, "MSK"};

bool Same(const ZoneType& got, const ZoneKind& want) {
  return got.offset == want.offset && got.dst == want.dst && got.name == want.name;
}

// Winter, summer, winter, then a new standard time; the closing rule either
// keeps that for good or goes on changing.
ZoneSpec Seasons(const std::string& rule) {
  return ZoneSpec{{kLmt, kCet, kCest, kMsk}, {{-1000, 1}, {1000, 2}, {2000, 1}, {3000, 3}}, rule};
}

TEST(ZoneFile, StretchesOfOneType) {
  struct Case {
    const char* what;
    ZoneSpec spec;
    int64_t t;
    bool known;
    int64_t from, to;
    ZoneKind type;
  };
  const Case cases[] = {
      {"before the first transition", Seasons("MSK-3"), -5000, true, INT64_MIN, -1000, kLmt},
      {"at a transition", Seasons("MSK-3"), 1000, true, 1000, 2000, kCest},
      {"a second before it", Seasons("MSK-3"), 999, true, -1000, 1000, kCet},
      {"past the last, a steady rule", Seasons("MSK-3"), 1 << 30, true, 3000, INT64_MAX, kMsk},
      {"past the last, a changing rule", Seasons("CET-1CEST,M3.5.0,M10.5.0/3"), 3000, false, 0, 0, {}},
      {"before it, a changing rule", Seasons("CET-1CEST,M3.5.0,M10.5.0/3"), 2500, true, 2000, 3000, kCet},
      {"a rule that is not the last type", Seasons("CET-1"), 3000, false, 0, 0, {}},
      {"an empty rule keeps the last type", Seasons(""), 5000, true, 3000, INT64_MAX, kMsk},
      {"a version 1 file", [] { ZoneSpec z = Seasons(""); z.versionOne = true; return z; }(), 2500, true, 2000,
       3000, kCet},
      {"no transitions, a fixed zone", ZoneSpec{{{19800, false, "+0530"}}, {}, "<+0530>-5:30"}, 123, true,
       INT64_MIN, INT64_MAX, ZoneKind{19800, false, "+0530"}},
      {"no transitions, a changing rule", ZoneSpec{{kCet, kCest}, {}, "CET-1CEST,M3.5.0,M10.5.0/3"}, 0, false, 0, 0,
       {}},
      // Transitions that change nothing a clock shows are joined over.
      {"same type again joined", ZoneSpec{{kCet, kCest, kCet}, {{100, 1}, {200, 0}, {300, 2}, {400, 1}}, "CET-1"},
       250, true, 200, 400, kCet},
      // Before the first transition the first type that is not summer time.
      {"first non-summer type before all", ZoneSpec{{kCest, kCet}, {{100, 0}}, "CEST-2"}, 50, true, INT64_MIN, 100,
       kCet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZoneFileRules rules;
    ASSERT_TRUE(Parse(ZoneFileBytes(c.spec), &rules));
    int64_t from = 0, to = 0;
    const ZoneType* type = nullptr;
    ASSERT_EQ(SteadyStretchAt(rules, c.t, &from, &to, &type), c.known);
    if (!c.known) continue;
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(to, c.to);
    EXPECT_TRUE(Same(*type, c.type)) << type->name;
  }
}

TEST(ZoneFile, MalformedFilesAreRefusedAtEveryCut) {
  const ZoneSpec spec = Seasons("MSK-3");
  const std::string good = ZoneFileBytes(spec);
  ZoneFileRules rules;
  ASSERT_TRUE(Parse(good, &rules));
  // Cut anywhere short of the closing newline, the file is refused.
  for (size_t n = 0; n + 1 < good.size(); ++n) ASSERT_FALSE(Parse(good.substr(0, n), &rules)) << n;

  struct Case {
    const char* what;
    std::string bytes;
  };
  auto with = [&](auto change) {
    ZoneSpec z = spec;
    change(z);
    return ZoneFileBytes(z);
  };
  std::string badMagic = good;
  badMagic[0] = 'X';
  std::string hugeCount = good;
  // The second header's transition count, far past the bytes there are.
  const size_t second = good.find("TZif", 4);
  hugeCount[second + 32] = 0x00, hugeCount[second + 33] = 0x0f;
  std::string nameUnterminated = good;
  // The last name's end: before the rule's newline and two indicator bytes a type.
  nameUnterminated[good.rfind('\n', good.size() - 2) - 2 * spec.kinds.size() - 1] = 'X';
  const Case cases[] = {
      {"not a zone file", badMagic},
      {"counts past the end", hugeCount},
      {"a type index past the types", with([](ZoneSpec& z) { z.transitions[1].second = 7; })},
      {"times out of order", with([](ZoneSpec& z) { std::swap(z.transitions[1], z.transitions[2]); })},
      {"equal times", with([](ZoneSpec& z) { z.transitions[2].first = z.transitions[1].first; })},
      {"leap seconds counted", with([](ZoneSpec& z) { z.leapSeconds = 2; })},
      {"an offset of more than a day", with([](ZoneSpec& z) { z.kinds[1].offset = 90000 + 3600 * 2; })},
      {"no types", with([](ZoneSpec& z) { z.kinds.clear(), z.transitions.clear(); })},
      {"no closing newline", good.substr(0, good.size() - 1)},
      {"last name without its end", nameUnterminated},
  };
  for (const Case& c : cases) EXPECT_FALSE(Parse(c.bytes, &rules)) << c.what;
}

// The system's zone database read here gives, at every time sampled from
// 1901 to 2037 and at each end of each stretch, the type the C library
// gives there under that zone.
TEST(ZoneFile, SystemZonesAgreeWithTheCLibrary) {
  const char* const zones[] = {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata",
                               "America/Sao_Paulo", "Pacific/Chatham", "Africa/Casablanca", "UTC",
                               "Pacific/Apia", "America/St_Johns"};
  int checked = 0;
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    ScopedEnvVar tz("TZ", zone);
    tzset();
    std::string bytes;
    if (!Env::Default()->ReadZoneFile(&bytes)) continue;  // not in this system's database
    ZoneFileRules rules;
    ASSERT_TRUE(Parse(bytes, &rules));
    int mismatches = 0;
    auto agrees = [&](int64_t t, const ZoneType& type) {
      const time_t tt = static_cast<time_t>(t);
      struct tm tm;
      ASSERT_NE(localtime_r(&tt, &tm), nullptr);
      if ((tm.tm_gmtoff != type.offset || (tm.tm_isdst > 0) != type.dst || type.name != tm.tm_zone) &&
          ++mismatches <= 3)
        ADD_FAILURE() << "at " << t << ": " << tm.tm_zone << " " << tm.tm_gmtoff << ", file " << type.name << " "
                      << type.offset;
    };
    for (int64_t t = int64_t(INT32_MIN); t < int64_t(INT32_MAX); t += 5 * 86400 + 3607) {
      int64_t from, to;
      const ZoneType* type;
      if (!SteadyStretchAt(rules, t, &from, &to, &type)) continue;
      agrees(t, *type);
      if (from != INT64_MIN) agrees(from, *type);
      if (to != INT64_MAX) agrees(to - 1, *type);
      ++checked;
    }
  }
  tzset();
  EXPECT_GT(checked, 0) << "no zone of the table in this system's database";
}

// The zone file is found where the C library looks for it, and only a
// regular file of the database (or named by path) is read.
TEST(ZoneFile, FoundAsTheCLibraryFindsIt) {
  TempDir dir;
  const std::string bytes = ZoneFileBytes(Seasons("MSK-3"));
  mkdir(dir.File("Area").c_str(), 0755);
  WriteText(dir.File("Area/City"), bytes);
  WriteText(dir.File("Universal"), bytes);
  mkfifo(dir.File("Fifo").c_str(), 0644);
  std::string system;
  const bool haveSystem = [&] {
    ScopedEnvVar tz("TZ", nullptr);
    return Env::Default()->ReadZoneFile(&system);
  }();
  struct Case {
    const char* what;
    const char* tz;  // null: unset
    bool found;      // the built file
  };
  const std::string absolute = dir.File("Area/City"), absoluteColon = ":" + absolute;
  const Case cases[] = {
      {"a name under TZDIR", "Area/City", true},
      {"the name after a colon", ":Area/City", true},
      {"a path", absolute.c_str(), true},
      {"a path after a colon", absoluteColon.c_str(), true},
      {"an empty TZ is Universal", "", true},
      {"a colon alone names no file", ":", false},
      {"a name climbing out", "Area/../Area/City", false},
      {"a directory", "Area", false},
      {"a FIFO (not waited on)", "Fifo", false},
      {"rules, not a file", "CET-1CEST,M3.5.0,M10.5.0/3", false},
  };
  ScopedEnvVar tzdir("TZDIR", dir.path());
  for (const Case& c : cases) {
    ScopedEnvVar tz("TZ", c.tz);
    std::string got = "untouched";
    const bool read = Env::Default()->ReadZoneFile(&got);
    EXPECT_EQ(read, c.found) << c.what;
    if (c.found) EXPECT_TRUE(got == bytes) << c.what;
  }
  // Unset, the system's zone (and TZDIR does not matter for it).
  ScopedEnvVar tz("TZ", nullptr);
  std::string got;
  EXPECT_EQ(Env::Default()->ReadZoneFile(&got), haveSystem);
  if (haveSystem) EXPECT_TRUE(got == system);
}

// Counts the C library's answers, and serves a zone file of the test's own
// choosing in place of the real one when given one.
class ZoneEnv : public EnvWrapper {
 public:
  ZoneEnv() : EnvWrapper(Env::Default()) {}
  bool LocalFields(int64_t t, struct tm* out) override {
    ++localFields;
    return EnvWrapper::LocalFields(t, out);
  }
  bool ReadZoneFile(std::string* bytes) override {
    if (!replace) return EnvWrapper::ReadZoneFile(bytes);
    if (file.empty()) return false;
    *bytes = file;
    return true;
  }
  int localFields = 0;
  bool replace = false;
  std::string file;  // with replace: empty for none
};

// Dates of ten years in a folder's order (a few at a time from each of
// many trips), in a zone with daylight saving: every answer and its fields
// are mktime's, and the C library is asked a few times per season met.
TEST(ZoneFile, LocalTimeAsksTheLibraryPerSeasonNotPerDate) {
  ScopedEnvVar tz("TZ", "Europe/Berlin");
  tzset();
  ZoneEnv env;
  ScopedEnv installed(&env);
  int mismatches = 0;
  for (int i = 0; i < 3000 && mismatches < 5; ++i) {
    const int trip = i / 3 * 7919 % 3650;  // 1,000 trips over ten years, in no order
    struct tm want = CalendarFields(2014, 1, 1 + trip, 9 + i % 3, 17, 5);
    const time_t wantT = mktime(&want);
    struct tm fields = {};
    const int64_t got = MakeLocalTime(2014, 1, 1 + trip, 9 + i % 3, 17, 5, &fields);
    if ((got != wantT || fields.tm_gmtoff != want.tm_gmtoff || fields.tm_isdst != want.tm_isdst ||
         fields.tm_mday != want.tm_mday) &&
        ++mismatches <= 5)
      ADD_FAILURE() << "trip " << trip << ": " << got << " want " << wantT;
  }
  // Twenty seasons, each learnt at most a few times (once a second the
  // zone is loaded again and what was learnt forgotten); a date that needs
  // the library costs it three answers or more.
  EXPECT_LT(env.localFields, 3000) << "the library was asked about every date";
  tzset();
}

// A zone file that plainly is not the zone's (it says the offset never
// changes) and one that cannot be read change no answer: the C library's
// answers through the stretch refuse the first, the day checks stand alone
// for the second.
TEST(ZoneFile, AWrongOrMissingFileChangesNoAnswer) {
  ScopedEnvVar tz("TZ", "Europe/Berlin");
  tzset();
  const std::string wrong = ZoneFileBytes(ZoneSpec{{kCet}, {}, "CET-1"});
  for (const std::string& file : {wrong, std::string()}) {
    SCOPED_TRACE(file.empty() ? "no file" : "a steady zone's file");
    ZoneEnv env;
    env.replace = true;
    env.file = file;
    ScopedEnv installed(&env);
    int mismatches = 0;
    for (int day = 0; day < 2 * 366 && mismatches < 5; ++day) {
      struct tm want = CalendarFields(2023, 1, 1 + day, 12, 0, 0);
      const time_t wantT = mktime(&want);
      if (MakeLocalTime(2023, 1, 1 + day, 12, 0, 0) != wantT && ++mismatches <= 5)
        ADD_FAILURE() << "day " << day;
    }
  }
  tzset();
}

}  // namespace
}  // namespace tsk::test
