// ICU and TurboJPEG are loaded when a date text or a transform first needs
// them: the loader's table, its failures, the POSIX locale's own date texts
// against ICU's, and the host's processes (which map neither until then).
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "builder/jpeg_builder.h"
#include "builder/sample.h"
#include "platform/date_format.h"
#include "platform/env.h"
#include "platform/icu.h"
#include "platform/shared_library.h"
#include "platform/turbojpeg.h"
#include "support/calendar.h"
#include "support/cli_host.h"
#include "support/corpus.h"
#include "support/test_util.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace tsk::test {
namespace {

// Libraries and symbols made up for the loader: "lib" maps to a handle,
// its symbols to addresses; anything else is missing.
class FakeLibraries : public EnvWrapper {
 public:
  FakeLibraries() : EnvWrapper(Env::Default()) {}
  std::map<std::string, std::map<std::string, int>> libraries;  // soname -> symbol -> its object
  int opens = 0;

  void* OpenLibrary(const std::string& soname, bool, std::string* error) override {
    ++opens;
    auto it = libraries.find(soname);
    if (it == libraries.end()) {
      *error = soname + ": cannot open shared object file: No such file or directory";
      return nullptr;
    }
    return &it->second;
  }
  void* LibrarySymbol(void* library, const char* symbol) override {
    auto& symbols = *static_cast<std::map<std::string, int>*>(library);
    auto it = symbols.find(symbol);
    return it == symbols.end() ? nullptr : &it->second;
  }
};

// An Env on which no library can be loaded.
class NoLibraries : public EnvWrapper {
 public:
  NoLibraries() : EnvWrapper(Env::Default()) {}
  void* OpenLibrary(const std::string& soname, bool, std::string* error) override {
    *error = soname + ": cannot open shared object file: No such file or directory";
    return nullptr;
  }
};

using Fn = int (*)();

TEST(LazyLoad, TableIsFilledWholeOrNotAtAll) {
  struct Case {
    const char* name;
    std::map<std::string, std::map<std::string, int>> libraries;
    bool ok;
    const char* error;
  };
  const Case cases[] = {
      {"all there", {{"libx.so.1", {{"f", 0}, {"g", 0}}}}, true, ""},
      {"library missing", {}, false, "libx.so.1: cannot open shared object file: No such file or directory"},
      {"one symbol missing", {{"libx.so.1", {{"f", 0}}}}, false, "libx.so.1: no symbol g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLibraries env;
    env.libraries = c.libraries;
    Fn f = nullptr, g = nullptr;
    const LibraryFunction table[] = {Bind("f", &f), Bind("g", &g)};
    std::string error;
    EXPECT_EQ(LoadLibraryFunctions(&env, "libx.so.1", table, 2, &error), c.ok);
    EXPECT_EQ(error, c.error);
    if (c.ok) {
      auto& symbols = env.libraries["libx.so.1"];
      EXPECT_EQ(reinterpret_cast<void*>(f), static_cast<void*>(&symbols["f"]));
      EXPECT_EQ(reinterpret_cast<void*>(g), static_cast<void*>(&symbols["g"]));
    } else {
      EXPECT_EQ(f, nullptr);  // never half a table
      EXPECT_EQ(g, nullptr);
    }
  }
}

// The real libraries, by the sonames and versioned symbols chosen at
// configure time; and each loader's reason when its library is missing.
TEST(LazyLoad, RealLibrariesLoadAndMissingOnesSayWhich) {
  std::string error;
  IcuApi icu;
  ASSERT_TRUE(LoadIcu(Env::Default(), &icu, &error)) << error;
  EXPECT_NE(icu.datOpen, nullptr);
  EXPECT_STRNE(icu.defaultLocale(), "");
  TurboJpegApi tj;
  ASSERT_TRUE(LoadTurboJpeg(Env::Default(), &tj, &error)) << error;
  tjhandle h = tj.initTransform();
  EXPECT_NE(h, nullptr);
  tj.destroy(h);

  NoLibraries none;
  EXPECT_FALSE(LoadIcu(&none, &icu, &error));
  EXPECT_NE(error.find(IcuUcSoname()), std::string::npos) << error;
  EXPECT_FALSE(LoadTurboJpeg(&none, &tj, &error));
  EXPECT_EQ(error.find(TurboJpegSoname()), 0u) << error;
}

// What ICU makes in en_US_POSIX for fields read as GMT, the way the library
// shows them.
std::string IcuPosixText(bool date, const struct tm& t) {
  std::unique_ptr<icu::DateFormat> f(date ? icu::DateFormat::createDateInstance(icu::DateFormat::kLong,
                                                                               icu::Locale("en_US_POSIX"))
                                          : icu::DateFormat::createTimeInstance(icu::DateFormat::kShort,
                                                                               icu::Locale("en_US_POSIX")));
  f->setTimeZone(*icu::TimeZone::getGMT());
  struct tm copy = t;
  const double ms = static_cast<double>(timegm(&copy)) * 1000.0;
  icu::UnicodeString text;
  f->format(ms, text);
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

// The POSIX locale's texts are made without ICU, and are ICU's to the byte:
// every hour of a day, every month, leap days, the Julian calendar before
// 15 October 1582, years before Christ, and years of five digits.
TEST(LazyLoad, PosixTextsAreIcusOwn) {
  SetDateFormatLocale("en_US_POSIX");
  std::vector<struct tm> cases;
  for (int hour = 0; hour < 24; ++hour) cases.push_back(CalendarFields(2008, 5, 30, hour, hour * 2 + 1));
  for (int month = 1; month <= 12; ++month) cases.push_back(CalendarFields(2024, month, 28 + month % 4, 12, 0));
  for (const struct tm& t :
       {CalendarFields(2024, 2, 29, 23, 59), CalendarFields(1900, 3, 1), CalendarFields(2000, 2, 29),
        CalendarFields(1970, 1, 1), CalendarFields(1969, 12, 31, 23, 59), CalendarFields(1582, 10, 15, 8),
        CalendarFields(1582, 10, 14, 8), CalendarFields(1582, 10, 4, 8), CalendarFields(1000, 3, 1, 6),
        CalendarFields(1, 1, 1), CalendarFields(0, 12, 31), CalendarFields(-4712, 1, 1),
        CalendarFields(9999, 12, 31, 23, 59), CalendarFields(12921, 8, 18, 1, 1)})
    cases.push_back(t);
  for (const struct tm& t : cases) {
    SCOPED_TRACE(std::to_string(t.tm_year + 1900) + "-" + std::to_string(t.tm_mon + 1) + "-" +
                 std::to_string(t.tm_mday) + " " + std::to_string(t.tm_hour) + ":" + std::to_string(t.tm_min));
    EXPECT_EQ(FormatLongDate(t), IcuPosixText(true, t));
    EXPECT_EQ(FormatShortTime(t), IcuPosixText(false, t));
  }
  SetDateFormatLocale(nullptr);
}

// The locale settings of one case of the POSIX rule.
struct LocaleCase {
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  const char* setLocale;  // setlocale(LC_ALL, this) first, when not null
};

// 0 when the library's rule and ICU's default agree under c.
int PosixRuleAgrees(const LocaleCase& c) {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  const char* values[] = {c.lcAll, c.lcMessages, c.lang};
  for (int i = 0; i < 3; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
  if (c.setLocale) setlocale(LC_ALL, c.setLocale);
  const bool ours = UserLocaleIsPosix();
  const bool icus = std::strcmp(uloc_getDefault(), "en_US_POSIX") == 0;
  fprintf(stderr, "ours %d, ICU's %d (%s)\n", ours, icus, uloc_getDefault());
  return ours == icus ? 0 : 1;
}

// Without ICU loaded, the library tells the POSIX locale by ICU's own rule:
// each case runs in a fresh process, where ICU (linked into this test) has
// not settled its default yet, and the rule must agree with ICU's default.
TEST(LazyLoad, PosixLocaleIsToldByIcusRule) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const LocaleCase cases[] = {
      {nullptr, nullptr, nullptr, nullptr},        {nullptr, nullptr, "C", nullptr},
      {nullptr, nullptr, "C.UTF-8", nullptr},      {nullptr, nullptr, "POSIX", nullptr},
      {nullptr, nullptr, "", nullptr},             {nullptr, nullptr, "de_DE.UTF-8", nullptr},
      {nullptr, nullptr, "C.UTF-8@euro", nullptr}, {"", nullptr, "de_DE", nullptr},
      {"C", nullptr, "de_DE", nullptr},            {nullptr, "fr_FR", "C", nullptr},
      {nullptr, "C", "de_DE", nullptr},            {"de_DE.UTF-8", nullptr, nullptr, "C.UTF-8"},
      {"en_US.UTF-8", nullptr, nullptr, nullptr},
  };
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(std::string("LC_ALL=") + (c.lcAll ? c.lcAll : "(unset)") +
                 " LC_MESSAGES=" + (c.lcMessages ? c.lcMessages : "(unset)") +
                 " LANG=" + (c.lang ? c.lang : "(unset)") + " setlocale " + (c.setLocale ? c.setLocale : "-"));
    EXPECT_EXIT(exit(PosixRuleAgrees(c)), ::testing::ExitedWithCode(0), "");
  }
}

NoLibraries* InstallNoLibraries() {
  static NoLibraries none;
  Env::SetCurrent(&none);
  return &none;
}

// 0 when, with no library to load, a German date text falls back to the
// POSIX one.
int DateTextFallsBack() {
  InstallNoLibraries();
  SetDateFormatLocale("de_DE");
  const struct tm t = CalendarFields(2024, 6, 15, 14, 30);
  const std::string date = FormatLongDate(t), time = FormatShortTime(t);
  fprintf(stderr, "%s %s\n", date.c_str(), time.c_str());
  return date == "June 15, 2024" && time == "2:30\u202FPM" ? 0 : 1;
}

// 0 when, with no library to load, a rotation reports the missing codec by
// its soname and writes nothing.
int RotationSaysNoCodec(const std::string& src, const std::string& dst, unsigned degrees) {
  InstallNoLibraries();
  ErrorCapture errors;
  const int ok = tskExifJpgRotate(src.c_str(), dst.c_str(), degrees);
  fprintf(stderr, "%d %d %s\n", ok, errors.LastCode(), errors.LastMessage().c_str());
  return ok == 0 && errors.LastCode() == TSK_ERR_NO_CODEC && !FileExists(dst) &&
                 errors.LastMessage().find(TurboJpegSoname()) != std::string::npos
             ? 0
             : 1;
}

// With no library to load: date texts in any locale are the POSIX ones,
// and a transform (also the check of a 0-degree one) reports the missing
// codec instead of calling the file no JPEG. Each runs in a fresh process,
// whose first load sees the Env that refuses.
TEST(LazyLoad, MissingLibrariesFallBackOrSayWhy) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const std::string src = dir.File("a.jpg"), dst = dir.File("b.jpg");
  // Made without TurboJPEG: the fresh process runs this too, before its
  // statement, and must not have loaded it.
  WriteFile(src, build::FlatGreyJpeg(64, 48));
  EXPECT_EXIT(exit(DateTextFallsBack()), ::testing::ExitedWithCode(0), "");
  for (unsigned degrees : {90u, 0u}) {
    SCOPED_TRACE(degrees);
    EXPECT_EXIT(exit(RotationSaysNoCodec(src, dst, degrees)), ::testing::ExitedWithCode(0), "");
  }
}

// The dynamic loader's log of one run of the host (LD_DEBUG=files): every
// library it loaded, at start or later, is named there as "file=SONAME".
std::string LoadedBy(const Host& host, const std::vector<std::string>& args, std::vector<std::string> env,
                     Result* result) {
  const std::string logs = host.dir().File("ld");
  env.push_back("LD_DEBUG=files");
  env.push_back("LD_DEBUG_OUTPUT=" + logs);  // logs.<pid>
  RunOptions options;
  options.env = env;
  *result = host.Run(args, options);
  const std::string log = RunCommand("cat " + ShellQuote(logs) + ".*");
  RunCommand("rm -f " + ShellQuote(logs) + ".*");
  return log;
}

bool Loads(const std::string& log, const char* soname) {
  return log.find(std::string("file=") + soname) != std::string::npos;
}

// The host maps ICU only for a date text in a locale that needs it, and
// TurboJPEG only for a transform; what it makes after loading them is right.
TEST(LazyLoad, HostLoadsLibrariesOnlyForWhatNeedsThem) {
  Host host;
  const std::string photo = host.dir().File("photo.jpg"), turned = host.dir().File("turned.jpg");
  WriteFile(photo, build::MakeSampleJpeg());
  Result r;

  std::string log = LoadedBy(host, {"info", "--json", photo}, {}, &r);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(log.find("file="), std::string::npos) << "the loader's log is empty";
  EXPECT_FALSE(Loads(log, IcuUcSoname())) << log;
  EXPECT_FALSE(Loads(log, IcuI18nSoname())) << log;
  EXPECT_FALSE(Loads(log, TurboJpegSoname())) << log;
  // The library's code is in the program: none of its shared libraries is.
  for (const char* ours : {"libtessark.so", "libneskcomm.so", "liborthik.so"})
    EXPECT_FALSE(Loads(log, ours)) << ours << "\n" << log;
  auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["texts"]["date"], "June 15, 2024");
  EXPECT_EQ(lines[0]["texts"]["time"], "2:30\u202FPM");

  // A locale without a table of texts gets them in English: no ICU.
  log = LoadedBy(host, {"info", "--json", photo}, {"LC_ALL=de_DE.UTF-8"}, &r);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Loads(log, IcuI18nSoname())) << log;
  lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["texts"]["date"], "June 15, 2024");
  EXPECT_EQ(lines[0]["texts"]["time"], "2:30\u202FPM");

  // The table's language: its texts, the date in the locale through ICU.
  log = LoadedBy(host, {"info", "--json", photo}, {"LC_ALL=zh_CN.UTF-8"}, &r);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Loads(log, IcuI18nSoname())) << log;
  EXPECT_FALSE(Loads(log, TurboJpegSoname())) << log;
  lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["texts"]["date"], "2024年6月15日");

  log = LoadedBy(host, {"info", photo}, {"LC_ALL=de_DE.UTF-8"}, &r);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Loads(log, IcuI18nSoname())) << "the table shows no library texts\n" << log;

  log = LoadedBy(host, {"rotate", photo, turned, "90"}, {}, &r);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Loads(log, TurboJpegSoname())) << log;
  EXPECT_FALSE(Loads(log, IcuI18nSoname())) << log;
  log = LoadedBy(host, {"info", "--json", turned}, {}, &r);
  lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["width"], 240);
  EXPECT_EQ(lines[0]["height"], 320);
}

}  // namespace
}  // namespace tsk::test
