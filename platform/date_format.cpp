#include "platform/date_format.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tsk {
namespace {

struct Formatters {
  std::unique_ptr<icu::DateFormat> date;  // null when ICU could not make one
  std::unique_ptr<icu::DateFormat> time;
};

// The locale the texts are made in. ICU's formatters keep working state
// while they format, so each thread makes its own, once, and makes them
// again when the locale was changed since (the generation moved on).
struct LocaleChoice {
  std::mutex mutex;
  std::string localeOverride;  // "" = the user's locale; guarded by mutex
  std::atomic<unsigned> generation{1};
};

LocaleChoice& TheChoice() {
  static LocaleChoice choice;
  return choice;
}

struct ThreadFormatters {
  unsigned generation = 0;  // of the locale they were made in; 0 = none yet
  std::unique_ptr<Formatters> formatters;
};

// The fields arrive as local time already. Formatting them as a GMT instant
// in a GMT formatter shows them unchanged: no second zone conversion, no
// daylight-saving gap or overlap.
std::unique_ptr<icu::DateFormat> InGmt(icu::DateFormat* format) {
  std::unique_ptr<icu::DateFormat> owned(format);
  if (owned) owned->setTimeZone(*icu::TimeZone::getGMT());
  return owned;
}

// Whether a pattern shows seconds or a finer field (outside quoted text).
bool HasSecondsField(const icu::UnicodeString& pattern) {
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    char16_t c = pattern[i];
    if (c == u'\'')
      quoted = !quoted;
    else if (!quoted && (c == u's' || c == u'S' || c == u'A'))
      return true;
  }
  return false;
}

// The locale's short time. No locale of the ICU data shows seconds there;
// should one ever do, its hour-and-minute pattern (skeleton "jm", the
// locale's own hour cycle) is used instead.
icu::DateFormat* MakeShortTime(const icu::Locale& locale) {
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
  if (!simple) return format.release();
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  if (!HasSecondsField(pattern)) return format.release();

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status) || !generator) return nullptr;
  icu::UnicodeString hm = generator->getBestPattern(icu::UnicodeString(u"jm"), status);
  if (U_FAILURE(status)) return nullptr;
  auto* replacement = new icu::SimpleDateFormat(hm, locale, status);
  if (U_FAILURE(status)) {
    delete replacement;
    return nullptr;
  }
  return replacement;
}

std::unique_ptr<Formatters> MakeFormatters(const icu::Locale& locale) {
  auto f = std::make_unique<Formatters>();
  f->date = InGmt(icu::DateFormat::createDateInstance(icu::DateFormat::kLong, locale));
  f->time = InGmt(MakeShortTime(locale));
  return f;
}

Formatters& TheFormatters() {
  thread_local ThreadFormatters mine;
  LocaleChoice& choice = TheChoice();
  const unsigned generation = choice.generation.load(std::memory_order_acquire);
  if (mine.generation != generation || !mine.formatters) {
    std::string localeId;
    {
      std::lock_guard<std::mutex> lock(choice.mutex);
      localeId = choice.localeOverride;
    }
    mine.formatters = localeId.empty() ? MakeFormatters(icu::Locale::getDefault())
                                       : MakeFormatters(icu::Locale(localeId.c_str()));
    mine.generation = generation;
  }
  return *mine.formatters;
}

// Days from 1970-01-01 to the first of month (1..12) of year, proleptic
// Gregorian calendar.
int64_t DaysToFirstOfMonth(int64_t year, int month) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The fields as milliseconds since 1970 read as GMT. Fields out of their
// range carry into the larger ones.
UDate FieldsAsGmt(const struct tm& tm) {
  int64_t year = static_cast<int64_t>(tm.tm_year) + 1900 + tm.tm_mon / 12;
  int month = tm.tm_mon % 12;
  if (month < 0) {
    month += 12;
    --year;
  }
  int64_t days = DaysToFirstOfMonth(year, month + 1) + tm.tm_mday - 1;
  int64_t seconds = days * 86400 + static_cast<int64_t>(tm.tm_hour) * 3600 + tm.tm_min * 60 + tm.tm_sec;
  return static_cast<UDate>(seconds) * 1000.0;
}

std::string Format(const icu::DateFormat* format, const struct tm& tm) {
  if (!format) return {};
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text;
  format->format(icu::Formattable(FieldsAsGmt(tm), icu::Formattable::kIsDate), text, status);
  if (U_FAILURE(status) || text.isBogus()) return {};
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

}  // namespace

std::string FormatLongDate(const struct tm& tm) { return Format(TheFormatters().date.get(), tm); }

std::string FormatShortTime(const struct tm& tm) { return Format(TheFormatters().time.get(), tm); }

void SetDateFormatLocale(const char* localeId) {
  LocaleChoice& choice = TheChoice();
  std::lock_guard<std::mutex> lock(choice.mutex);
  choice.localeOverride = localeId ? localeId : "";
  choice.generation.fetch_add(1, std::memory_order_release);
}

}  // namespace tsk
