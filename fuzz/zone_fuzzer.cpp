// Zone files of any bytes, as $TZ may name any file: the parser reads only
// within them and what it gives holds together; and local time, handed a
// zone file that is not the one the C library loaded (the Env's contract
// broken), gives either the library's answer (mktime's) or the one that
// file itself gives the date: it believes a file only where the library's
// answers at the points it checks bear the file out, so a file it cannot
// parse, or one the checks catch, changes nothing.
#include <stdlib.h>
#include <time.h>

#include <climits>
#include <cstdint>
#include <string>

#include "fuzz/scratch.h"
#include "platform/env.h"
#include "platform/localtime.h"
#include "platform/zone_file.h"

namespace {

using tsk::fuzz::Check;

// The real zone's rules, and the input in place of its file.
class ServedZoneFile : public tsk::EnvWrapper {
 public:
  ServedZoneFile(const uint8_t* data, size_t size)
      : EnvWrapper(tsk::Env::Default()), bytes_(reinterpret_cast<const char*>(data), size) {}
  bool ReadZoneFile(std::string* out) override {
    *out = bytes_;
    return true;
  }

 private:
  std::string bytes_;
};

void CheckStretch(const tsk::ZoneFileRules& rules, int64_t t) {
  int64_t from, to;
  const tsk::ZoneType* type;
  if (!tsk::SteadyStretchAt(rules, t, &from, &to, &type)) return;
  Check(from <= t && (t < to || to == INT64_MAX), "a stretch does not hold its time");
  Check(type >= rules.types.data() && type < rules.types.data() + rules.types.size(), "a stretch's type is no type");
  if (from != INT64_MIN) {
    int64_t f2, t2;
    const tsk::ZoneType* at;
    Check(tsk::SteadyStretchAt(rules, from, &f2, &t2, &at) && f2 == from && t2 == to && *at == *type,
          "a stretch's first second lies in another stretch");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tsk::ZoneFileRules rules;
  const bool parsed = tsk::ParseZoneFile(data, size, &rules);
  if (parsed) {
    Check(rules.typeAt.size() == rules.transitions.size() && !rules.types.empty(), "parsed rules do not hold together");
    for (int64_t t : {INT64_MIN, int64_t(-1) << 40, int64_t(0), int64_t(1) << 40, INT64_MAX - 1}) CheckStretch(rules, t);
    for (size_t i = 0; i < rules.transitions.size() && i < 64; ++i)
      for (int64_t d : {-1, 0, 1})
        if ((d < 0 && rules.transitions[i] > INT64_MIN) || (d > 0 && rules.transitions[i] < INT64_MAX - 1) || d == 0)
          CheckStretch(rules, rules.transitions[i] + d);
  }
  // Dates in both halves of the year, next to the changes and far apart:
  // each is mktime's whatever file was served.
  ServedZoneFile env(data, size);
  tsk::Env::SetCurrent(&env);
  struct Date {
    int y, mo, d, h, mi;
  };
  for (const Date& date : {Date{2001, 7, 1, 12, 0}, Date{2010, 1, 15, 8, 30}, Date{2019, 3, 31, 2, 30},
                           Date{2019, 10, 27, 2, 30}, Date{1975, 6, 1, 0, 0}, Date{2037, 12, 1, 23, 59},
                           Date{2010, 1, 16, 9, 0}, Date{2001, 7, 3, 7, 0}}) {
    struct tm want = {};
    want.tm_year = date.y - 1900;
    want.tm_mon = date.mo - 1;
    want.tm_mday = date.d;
    want.tm_hour = date.h;
    want.tm_min = date.mi;
    want.tm_isdst = -1;
    struct tm clock = want;
    const int64_t local = timegm(&clock);  // the date's fields as seconds on a clock without zone
    const int64_t expected = mktime(&want);
    const int64_t got = tsk::MakeLocalTime(date.y, date.mo, date.d, date.h, date.mi, 0);
    if (got == expected) continue;
    int64_t from, to;
    const tsk::ZoneType* type;
    Check(parsed && tsk::SteadyStretchAt(rules, got, &from, &to, &type) && got + type->offset == local,
          "a local time's answer is neither the C library's nor the zone file's");
  }
  tsk::Env::SetCurrent(nullptr);
  return 0;
}
