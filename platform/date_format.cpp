#include "platform/civil_days.h"
#include "platform/date_format.h"

#include <locale.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/icu.h"

namespace tsk {
namespace {

// ICU's formatters for one locale, or none when the texts are the built-in
// ones of the POSIX locale.
struct Formatters {
  const IcuApi* icu = nullptr;     // null: built-in texts
  UDateFormat* date = nullptr;     // null when ICU could not make one
  UDateFormat* time = nullptr;
  Formatters() = default;
  Formatters(const Formatters&) = delete;
  Formatters& operator=(const Formatters&) = delete;
  ~Formatters() {
    if (date) icu->datClose(date);
    if (time) icu->datClose(time);
  }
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

// ICU's id of the POSIX locale, whose texts are built in.
constexpr char kPosixLocale[] = "en_US_POSIX";

bool IsCOrPosix(const char* id) { return std::strcmp(id, "C") == 0 || std::strcmp(id, "POSIX") == 0; }

// Whether ICU would take the process's locale for the POSIX one, by ICU's
// own rule: the LC_MESSAGES locale the process set, unless that is C or
// POSIX; then the first of $LC_ALL, $LC_MESSAGES and $LANG that is set
// (even to ""); none, "C" and "POSIX", with a ".codeset" or not, are POSIX.
// A "@modifier" makes a locale of its own ("C@x" is en_US_POSIX_X).
}  // namespace

// The name of the messages locale; false when none is set.
bool MessagesLocale(std::string* name) {
  const char* set = ::setlocale(LC_MESSAGES, nullptr);
  if (set && !IsCOrPosix(set)) {
    *name = set;
    return true;
  }
  Env* env = Env::Current();
  return env->GetVariable("LC_ALL", name) || env->GetVariable("LC_MESSAGES", name) || env->GetVariable("LANG", name);
}

std::string MessagesLocaleName() {
  std::string name;
  return MessagesLocale(&name) ? name : std::string();
}

bool UserLocaleIsPosix() {
  std::string name;
  if (!MessagesLocale(&name)) return true;
  if (name.find('@') != std::string::npos) return false;
  return IsCOrPosix(name.substr(0, name.find('.')).c_str());
}

namespace {

// Whether the default locale is the POSIX one. ICU decides once per process
// and may have been told another (uloc_setDefault): when the process has
// ICU loaded, ICU is asked; otherwise no one can have told it, and ICU's
// rule gives the answer without loading it.
bool DefaultLocaleIsPosix() {
  if (!IcuAlreadyLoaded()) return UserLocaleIsPosix();
  const IcuApi* icu = Icu();
  return !icu || std::strcmp(icu->defaultLocale(), kPosixLocale) == 0;
}

// A UTF-16 text as UTF-8; unpaired surrogates become U+FFFD.
std::string Utf8Of(const IcuApi& icu, const UChar* text, int32_t length) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t size = 0;
  icu.toUtf8(nullptr, 0, &size, text, length, 0xFFFD, nullptr, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
  std::string utf8(static_cast<size_t>(size), '\0');
  status = U_ZERO_ERROR;
  icu.toUtf8(utf8.data(), size, &size, text, length, 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return {};
  return utf8;
}

// The fields arrive as local time already. Formatting them as a GMT instant
// in a GMT formatter shows them unchanged: no second zone conversion, no
// daylight-saving gap or overlap.
constexpr UChar kGmt[] = u"GMT";

// Whether a pattern shows seconds or a finer field (outside quoted text).
bool HasSecondsField(const UChar* pattern, int32_t length) {
  bool quoted = false;
  for (int32_t i = 0; i < length; ++i) {
    const UChar c = pattern[i];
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
UDateFormat* MakeShortTime(const IcuApi& icu, const char* locale) {
  UErrorCode status = U_ZERO_ERROR;
  UDateFormat* format = icu.datOpen(UDAT_SHORT, UDAT_NONE, locale, kGmt, -1, nullptr, 0, &status);
  if (U_FAILURE(status)) return nullptr;
  UChar pattern[256];
  const int32_t length = icu.datToPattern(format, false, pattern, 256, &status);
  if (U_FAILURE(status) || length >= 256 || !HasSecondsField(pattern, length)) return format;
  icu.datClose(format);

  status = U_ZERO_ERROR;
  UDateTimePatternGenerator* generator = icu.patternGeneratorOpen(locale, &status);
  if (U_FAILURE(status)) return nullptr;
  UChar hm[256];
  const int32_t hmLength = icu.bestPattern(generator, u"jm", 2, hm, 256, &status);
  icu.patternGeneratorClose(generator);
  if (U_FAILURE(status) || hmLength >= 256) return nullptr;
  UDateFormat* replacement = icu.datOpen(UDAT_PATTERN, UDAT_PATTERN, locale, kGmt, -1, hm, hmLength, &status);
  return U_FAILURE(status) ? nullptr : replacement;
}

// The formatters of locale ("" = the user's). The POSIX locale's texts are
// built in, and so are all texts when ICU cannot be loaded.
std::unique_ptr<Formatters> MakeFormatters(const std::string& locale) {
  auto f = std::make_unique<Formatters>();
  if (locale.empty() ? DefaultLocaleIsPosix() : locale == kPosixLocale) return f;
  const IcuApi* icu = Icu();
  if (!icu) return f;
  f->icu = icu;
  const char* id = locale.empty() ? nullptr : locale.c_str();  // null: ICU's default
  UErrorCode status = U_ZERO_ERROR;
  f->date = icu->datOpen(UDAT_NONE, UDAT_LONG, id, kGmt, -1, nullptr, 0, &status);
  if (U_FAILURE(status)) f->date = nullptr;
  f->time = MakeShortTime(*icu, id);
  return f;
}

// This thread's formatters, and in *generation the locale they are for.
Formatters& TheFormatters(unsigned* generation) {
  thread_local ThreadFormatters mine;
  LocaleChoice& choice = TheChoice();
  if (mine.generation != choice.generation.load(std::memory_order_acquire) || !mine.formatters) {
    // Made under the lock, one thread at a time: the first formatters of a
    // process also load ICU and set up its shared data, which is best not
    // raced.
    std::lock_guard<std::mutex> lock(choice.mutex);
    mine.formatters = MakeFormatters(choice.localeOverride);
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

std::string IcuText(const Formatters& f, Kind kind, UDate gmt) {
  const UDateFormat* format = kind == Kind::kLongDate ? f.date : f.time;
  if (!format) return {};
  UChar text[256];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = f.icu->datFormat(format, gmt, text, 256, nullptr, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    std::u16string longer(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    f.icu->datFormat(format, gmt, longer.data(), length, nullptr, &status);
    return U_FAILURE(status) ? std::string() : Utf8Of(*f.icu, longer.data(), length);
  }
  return U_FAILURE(status) ? std::string() : Utf8Of(*f.icu, text, length);
}

// --- The POSIX locale's texts, exactly as ICU makes them -----------------
// Its long date is "MMMM d, y" ("May 30, 2008"), its short time "h:mm a"
// with a narrow no-break space ("3:56\u202FPM"). ICU's calendar is the
// Julian one before 15 October 1582 (Gregorian), and a year before 1 is
// shown as its year before Christ, without the era (1 BC is "1").

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The date of day (days since 1970-01-01), ICU's way.
void CalendarDate(int64_t day, int64_t* year, int* month, int* dayOfMonth) {
  const int64_t julianDay = day + 2440588;
  if (julianDay >= 2299161) {  // Gregorian
    CivilFromDays(day, year, month, dayOfMonth);
  } else {  // Julian
    const int64_t e = 4 * (julianDay + 1401) + 3;
    const int64_t h = 5 * FloorDiv(e - FloorDiv(e, 1461) * 1461, 4) + 2;
    *dayOfMonth = int((h % 153) / 5 + 1);
    *month = int((h / 153 + 2) % 12 + 1);
    *year = FloorDiv(e, 1461) - 4716 + (14 - *month) / 12;
  }
}

std::string PosixText(Kind kind, UDate gmt) {
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  const double minutes = std::floor(gmt / 60000.0);
  if (!(minutes > -1e15 && minutes < 1e15)) return {};
  const int64_t m = static_cast<int64_t>(minutes);
  const int64_t day = FloorDiv(m, 1440);
  if (kind == Kind::kShortTime) {
    const int minuteOfDay = int(m - day * 1440);
    const int hour = minuteOfDay / 60, minute = minuteOfDay % 60;
    std::string text = std::to_string(hour % 12 == 0 ? 12 : hour % 12);
    text += ':';
    text += char('0' + minute / 10);
    text += char('0' + minute % 10);
    text += hour < 12 ? "\u202F" "AM" : "\u202F" "PM";
    return text;
  }
  int64_t year;
  int month, dayOfMonth;
  CalendarDate(day, &year, &month, &dayOfMonth);
  return std::string(kMonths[month - 1]) + ' ' + std::to_string(dayOfMonth) + ", " +
         std::to_string(year <= 0 ? 1 - year : year);
}

std::string Format(Kind kind, const struct tm& tm) {
  const UDate gmt = FieldsAsGmt(tm);
  unsigned generation = 0;
  Formatters& f = TheFormatters(&generation);
  if (!f.icu) return PosixText(kind, gmt);
  uint64_t key = 0;
  const bool keyed = CacheKey(kind, generation, gmt, &key);
  std::string text;
  if (keyed && TheTextCache().Find(key, &text)) return text;
  text = IcuText(f, kind, gmt);
  // An empty text (ICU could not format) is made again next time.
  if (keyed && !text.empty()) TheTextCache().Put(key, text);
  return text;
}

}  // namespace

std::string FormatLongDate(const struct tm& tm) { return Format(Kind::kLongDate, tm); }

std::string FormatShortTime(const struct tm& tm) { return Format(Kind::kShortTime, tm); }

std::string FormatEnglishLongDate(const struct tm& tm) { return PosixText(Kind::kLongDate, FieldsAsGmt(tm)); }

std::string FormatEnglishShortTime(const struct tm& tm) { return PosixText(Kind::kShortTime, FieldsAsGmt(tm)); }

void SetDateFormatLocale(const char* localeId) {
  LocaleChoice& choice = TheChoice();
  std::lock_guard<std::mutex> lock(choice.mutex);
  choice.localeOverride = localeId ? localeId : "";
  choice.generation.fetch_add(1, std::memory_order_release);
}

}  // namespace tsk
