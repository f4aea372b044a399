#include "platform/civil_days.h"
#include "platform/date_format.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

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

// This thread's formatters, and in *generation the locale they are for.
Formatters& TheFormatters(unsigned* generation) {
  thread_local ThreadFormatters mine;
  LocaleChoice& choice = TheChoice();
  if (mine.generation != choice.generation.load(std::memory_order_acquire) || !mine.formatters) {
    // Made under the lock, one thread at a time: the first formatters of a
    // process also set up ICU's shared data, which is best not raced.
    std::lock_guard<std::mutex> lock(choice.mutex);
    const std::string& localeId = choice.localeOverride;
    mine.formatters = localeId.empty() ? MakeFormatters(icu::Locale::getDefault())
                                       : MakeFormatters(icu::Locale(localeId.c_str()));
    mine.generation = choice.generation.load(std::memory_order_relaxed);
  }
  *generation = mine.generation;
  return *mine.formatters;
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
  int64_t days = DaysFromCivil(year, month + 1, tm.tm_mday);
  int64_t seconds = days * 86400 + static_cast<int64_t>(tm.tm_hour) * 3600 + tm.tm_min * 60 + tm.tm_sec;
  return static_cast<UDate>(seconds) * 1000.0;
}

// Texts already made by this thread: the photos of a folder share days and
// minutes, so most of their dates and times are formatted once per thread.
// Each thread keeps its own, so threads formatting at once share no lock
// and no cache line; a day costs each thread one format. A long date shows
// the day and nothing finer, a short time the hour and minute and nothing
// else, so the key is the locale's generation with the day, or with the
// minute of the day. The cache is emptied when it holds kMaxTexts texts:
// memory stays bounded over any number of dates.
class TextCache {
 public:
  static constexpr size_t kMaxTexts = 4096;

  bool Find(uint64_t key, std::string* text) const {
    auto it = texts_.find(key);
    if (it == texts_.end()) return false;
    *text = it->second;
    return true;
  }
  void Put(uint64_t key, const std::string& text) {
    try {
      if (texts_.size() >= kMaxTexts) texts_.clear();
      texts_.emplace(key, text);
    } catch (const std::bad_alloc&) {
      // Not kept; the text made stands.
    }
  }

 private:
  std::unordered_map<uint64_t, std::string> texts_;
};

TextCache& TheTextCache() {
  thread_local TextCache cache;
  return cache;
}

enum class Kind : uint64_t { kLongDate = 0, kShortTime = 1 };

// The key of what the text of kind shows of the fields, in the locale of
// generation; false when the fields are too far out to make one.
bool CacheKey(Kind kind, unsigned generation, UDate gmt, uint64_t* key) {
  const double minutes = std::floor(gmt / 60000.0);
  if (!(minutes > -1e15 && minutes < 1e15)) return false;
  const int64_t m = static_cast<int64_t>(minutes);
  int64_t day = m >= 0 ? m / 1440 : -((1439 - m) / 1440);
  const int64_t value = kind == Kind::kShortTime ? m - day * 1440 : day;
  if (value < -(int64_t(1) << 30) || value >= (int64_t(1) << 30)) return false;
  *key = (uint64_t(generation) << 32) | (uint64_t(kind) << 31) | (uint64_t(value) & 0x7FFFFFFFu);
  return true;
}

std::string FormatUncached(const icu::DateFormat* format, UDate gmt) {
  if (!format) return {};
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text;
  format->format(icu::Formattable(gmt, icu::Formattable::kIsDate), text, status);
  if (U_FAILURE(status) || text.isBogus()) return {};
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

std::string Format(Kind kind, const struct tm& tm) {
  const UDate gmt = FieldsAsGmt(tm);
  unsigned generation = 0;
  Formatters& f = TheFormatters(&generation);
  uint64_t key = 0;
  const bool keyed = CacheKey(kind, generation, gmt, &key);
  std::string text;
  if (keyed && TheTextCache().Find(key, &text)) return text;
  text = FormatUncached(kind == Kind::kLongDate ? f.date.get() : f.time.get(), gmt);
  // An empty text (ICU could not format) is made again next time.
  if (keyed && !text.empty()) TheTextCache().Put(key, text);
  return text;
}

}  // namespace

std::string FormatLongDate(const struct tm& tm) { return Format(Kind::kLongDate, tm); }

std::string FormatShortTime(const struct tm& tm) { return Format(Kind::kShortTime, tm); }

void SetDateFormatLocale(const char* localeId) {
  LocaleChoice& choice = TheChoice();
  std::lock_guard<std::mutex> lock(choice.mutex);
  choice.localeOverride = localeId ? localeId : "";
  choice.generation.fetch_add(1, std::memory_order_release);
}

}  // namespace tsk
