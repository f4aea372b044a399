/*
 * Builds small Exif JPEGs, opens them through the exported handle functions and checks what
 * tskExifGetDataString returns, writes to its out string and reports. The fixture keeps the opened
 * handles until the test is over, and a table of cases covers the plain number texts in both byte
 * orders. The date, 35 mm and numeric-locale tests also change process-wide state (time zone,
 * environment, auto-detection, LC_NUMERIC) and set it back before they finish. The match against
 * the camera table runs in a child process.
 */
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "base/errors.h"
#include "base/module.h"
#include "platform/date_format.h"
#include "support/test_util.h"
#include "tessark/neskcomm.h"
#include "tessark/tessark.h"

namespace {

using tsk::build::CameraFields;
using tsk::build::Ifd;
using tsk::build::Order;
using tsk::build::TiffBuilder;
using tsk::test::ErrorCapture;
using tsk::test::ScopedEnvVar;
using tsk::test::TempDir;

// Put into out before a call, so that a call which leaves out alone can be told from one that
// empties it or writes an empty text.
constexpr const char* kUntouched = "untouched";

// Loaded handles on files built in a scratch directory, released at the end.
class DisplayStringsTest : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so the handles are closed while dir_ still exists, and
  // also after an ASSERT has left the test body early. The locale is reset because it is shared by
  // the whole process.
  void TearDown() override {
    for (void* h : handles_) tskExifGetDataEnd(h);
    tsk::SetDateFormatLocale(nullptr);
  }

  // Names the file after the number of handles held, so an open handle never has its file
  // overwritten by the next one. Returns null when the open fails. The check is an EXPECT because
  // gtest's ASSERT macros only work in functions returning void; callers test the handle
  // themselves.
  void* Open(const TiffBuilder& tiff) {
    std::string path = dir_.File("image" + std::to_string(handles_.size()) + ".jpg");
    tsk::test::WriteFile(path, tsk::build::ExifJpeg(tiff.Build()));
    void* h = nullptr;
    EXPECT_EQ(tskExifGetDataBegin(path.c_str(), 1, &h), 1);
    if (h) handles_.push_back(h);
    return h;
  }

  // A file whose Exif directory holds what fill adds.
  void* OpenWith(Order order, const std::function<void(Ifd&)>& fill) {
    TiffBuilder tiff(order);
    // The make goes into IFD0, outside the directory that fill writes, so a case's own entries are
    // the sole contents of the Exif directory.
    tiff.ifd0().Ascii(271, "ACME Optical");
    fill(tiff.exif());
    return Open(tiff);
  }

  void* OpenCamera(Order order, const CameraFields& fields = CameraFields()) {
    TiffBuilder tiff(order);
    tsk::build::AddCameraFields(tiff, fields);
    return Open(tiff);
  }

  TempDir dir_;
  std::vector<void*> handles_;
};

// result and text are checked independently: a missing exposure bias expects 1 with out untouched,
// while other missing tags expect 0 with out untouched.
struct TextCase {
  const char* what;
  unsigned id;
  std::function<void(Ifd&)> fields;  // entries of the Exif directory
  int result;
  const char* text;  // out after the call
};

// The numbers are Exif tags: 33434 exposure time, 33437 f-number, 37377 shutter speed, 37378
// aperture, 37380 bias, 37385 flash, 37386 focal length, 40962 and 40963 width and height. APEX
// values are powers of two: shutter speed 7 is 2^-7 = 1/128 s, -1 is 2^1 = 2 s, and aperture 4 is
// f-number 2^(4/2) = 4. A "no ..." case writes an unrelated tag instead, so the directory exists
// but lacks the one asked for.
const std::vector<TextCase>& TextCases() {
  static const std::vector<TextCase> cases = {
      // Exposure time: below half a second as a fraction, else in seconds.
      {"exposure 1/125", EXIFSTR_EXPOSURE_TIME, [](Ifd& x) { x.Rational(33434, 1, 125); }, 1, "1/125 秒"},
      {"exposure 2/1", EXIFSTR_EXPOSURE_TIME, [](Ifd& x) { x.Rational(33434, 2, 1); }, 1, "2.0 秒"},
      {"exposure 1/2", EXIFSTR_EXPOSURE_TIME, [](Ifd& x) { x.Rational(33434, 1, 2); }, 1, "0.5 秒"},
      {"exposure 10/1250", EXIFSTR_EXPOSURE_TIME, [](Ifd& x) { x.Rational(33434, 10, 1250); }, 1, "1/125 秒"},
      {"exposure over zero, shutter speed ignored", EXIFSTR_EXPOSURE_TIME,
       [](Ifd& x) { x.Rational(33434, 1, 0).SRational(37377, 7, 1); }, 0, kUntouched},
      {"shutter speed 7 is 1/128 s", EXIFSTR_EXPOSURE_TIME, [](Ifd& x) { x.SRational(37377, 7, 1); }, 1, "1/128 秒"},
      {"shutter speed 1 is 0.5 s", EXIFSTR_EXPOSURE_TIME, [](Ifd& x) { x.SRational(37377, 1, 1); }, 1, "0.5 秒"},
      {"shutter speed -1 is 2 s", EXIFSTR_EXPOSURE_TIME, [](Ifd& x) { x.SRational(37377, -1, 1); }, 1, "2.0 秒"},
      {"no exposure, no shutter speed", EXIFSTR_EXPOSURE_TIME, [](Ifd& x) { x.Short(37385, 1); }, 0, kUntouched},

      // Shutter speed as the APEX number, with a trailing blank.
      {"shutter 7/1", EXIFSTR_SHUTTER_SPEED, [](Ifd& x) { x.SRational(37377, 7, 1); }, 1, "7.0 "},
      {"shutter 95/10", EXIFSTR_SHUTTER_SPEED, [](Ifd& x) { x.SRational(37377, 95, 10); }, 1, "9.5 "},
      {"shutter -2/1", EXIFSTR_SHUTTER_SPEED, [](Ifd& x) { x.SRational(37377, -2, 1); }, 1, "-2.0 "},
      {"shutter over zero", EXIFSTR_SHUTTER_SPEED, [](Ifd& x) { x.SRational(37377, 7, 0); }, 0, kUntouched},
      {"no shutter", EXIFSTR_SHUTTER_SPEED, [](Ifd& x) { x.Rational(33434, 1, 125); }, 0, kUntouched},

      // Aperture and focal length: the quotient, denominator not tested.
      {"aperture 3/1", EXIFSTR_APERTURE, [](Ifd& x) { x.Rational(37378, 3, 1); }, 1, "3.0"},
      {"aperture over zero", EXIFSTR_APERTURE, [](Ifd& x) { x.Rational(37378, 1, 0); }, 1, "inf"},
      {"no aperture", EXIFSTR_APERTURE, [](Ifd& x) { x.Rational(33437, 28, 10); }, 0, kUntouched},
      {"focal 60/10", EXIFSTR_FOCAL_LENGTH, [](Ifd& x) { x.Rational(37386, 60, 10); }, 1, "6.0mm"},
      {"focal 1/0", EXIFSTR_FOCAL_LENGTH, [](Ifd& x) { x.Rational(37386, 1, 0); }, 1, "infmm"},
      {"no focal", EXIFSTR_FOCAL_LENGTH, [](Ifd& x) { x.Rational(37378, 3, 1); }, 0, kUntouched},

      // F-number, else the APEX aperture value.
      {"f-number 28/10", EXIFSTR_FNUMBER, [](Ifd& x) { x.Rational(33437, 28, 10); }, 1, "f/2.8"},
      {"f-number before aperture", EXIFSTR_FNUMBER,
       [](Ifd& x) { x.Rational(33437, 56, 10).Rational(37378, 4, 1); }, 1, "f/5.6"},
      {"aperture value 4 is f/4", EXIFSTR_FNUMBER, [](Ifd& x) { x.Rational(37378, 4, 1); }, 1, "f/4.0"},
      {"f-number over zero, aperture ignored", EXIFSTR_FNUMBER,
       [](Ifd& x) { x.Rational(33437, 28, 0).Rational(37378, 4, 1); }, 0, kUntouched},
      {"no f-number, no aperture", EXIFSTR_FNUMBER, [](Ifd& x) { x.Short(37385, 1); }, 0, kUntouched},

      // Exposure bias: "+" unless below zero; a missing tag leaves out as it was.
      {"bias 0/1", EXIFSTR_EXPOSURE_BIAS, [](Ifd& x) { x.SRational(37380, 0, 1); }, 1, "+0.0 EV"},
      {"bias -2/3", EXIFSTR_EXPOSURE_BIAS, [](Ifd& x) { x.SRational(37380, -2, 3); }, 1, "-0.7 EV"},
      {"bias 1/3", EXIFSTR_EXPOSURE_BIAS, [](Ifd& x) { x.SRational(37380, 1, 3); }, 1, "+0.3 EV"},
      {"bias 0/-1", EXIFSTR_EXPOSURE_BIAS, [](Ifd& x) { x.SRational(37380, 0, -1); }, 1, "+0.0 EV"},
      {"bias over zero", EXIFSTR_EXPOSURE_BIAS, [](Ifd& x) { x.SRational(37380, 1, 0); }, 0, kUntouched},
      {"no bias", EXIFSTR_EXPOSURE_BIAS, [](Ifd& x) { x.Short(37385, 1); }, 1, kUntouched},

      // Flash: never fails; no tag counts as off.
      {"flash 1", EXIFSTR_FLASH, [](Ifd& x) { x.Short(37385, 1); }, 1, "是"},
      {"flash 0x10", EXIFSTR_FLASH, [](Ifd& x) { x.Short(37385, 0x10); }, 1, "否"},
      {"flash 0", EXIFSTR_FLASH, [](Ifd& x) { x.Short(37385, 0); }, 1, "否"},
      {"no flash", EXIFSTR_FLASH, [](Ifd& x) { x.Rational(33434, 1, 125); }, 1, "否"},

      // Pixel size, as LONG or SHORT.
      {"dimension long", EXIFSTR_DIMENSION, [](Ifd& x) { x.Long(40962, 640).Long(40963, 480); }, 1, "640 x 480"},
      {"dimension short", EXIFSTR_DIMENSION, [](Ifd& x) { x.Short(40962, 4000).Short(40963, 3000); }, 1,
       "4000 x 3000"},
      {"width only", EXIFSTR_DIMENSION, [](Ifd& x) { x.Long(40962, 640); }, 0, kUntouched},
  };
  return cases;
}

// Every case gets its own file, and the handles pile up until TearDown.
TEST_F(DisplayStringsTest, NumberTextsInBothByteOrders) {
  for (Order order : {Order::kLittle, Order::kBig}) {
    for (const TextCase& c : TextCases()) {
      SCOPED_TRACE(std::string(c.what) + (order == Order::kBig ? " (MM)" : " (II)"));
      void* h = OpenWith(order, c.fields);
      ASSERT_NE(h, nullptr);
      // Created after the open, so it counts reports of the text call alone. The count must be 0
      // for the failing cases too: a missing or unusable value is a quiet failure.
      ErrorCapture errors;
      CString out(kUntouched);
      EXPECT_EQ(tskExifGetDataString(h, c.id, out), c.result);
      EXPECT_STREQ(out, c.text);
      EXPECT_EQ(errors.Count(), 0u);
    }
  }
}

TEST_F(DisplayStringsTest, IdsOutsideTheRangeReportOnce) {
  void* h = OpenCamera(Order::kLittle);
  ASSERT_NE(h, nullptr);
  for (unsigned id : {999u, 1011u, 0u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(id);
    // Filled beforehand so that the last check proves the call cleared the buffer; one that was
    // already empty would pass without that.
    std::snprintf(g_szText, sizeof g_szText, "left over");
    ErrorCapture errors;
    CString out(kUntouched);
    EXPECT_EQ(tskExifGetDataString(h, id, out), 0);
    EXPECT_STREQ(out, kUntouched);
    EXPECT_EQ(errors.Count(), 1u);
    EXPECT_EQ(errors.LastCode(), ERR_BAD_STRING_ID);
    // A rejected id empties the global text buffer but leaves the caller's out string as it was.
    EXPECT_EQ(g_szText[0], '\0');
  }
}

// The date taken goes through local time and back: in any zone the text shows
// the fields the camera wrote.
TEST_F(DisplayStringsTest, DateAndTimeTexts) {
  // Two dates, one on each side of the largest signed 32-bit second count, which falls on 19
  // January 2038. A conversion through 32 bits would break the 2040 row.
  CameraFields fields, after2038;
  fields.dateTaken = "2026:12:22 15:36:07";
  after2038.dateTaken = "2040:06:01 12:00:00";  // past the 32-bit second count
  struct Case {
    const CameraFields* fields;
    const char* locale;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {&fields, "en_US", "December 22, 2026", "3:36\u202FPM"},
      {&fields, "de_DE", "22. Dezember 2026", "15:36"},
      {&after2038, "en_US", "June 1, 2040", "12:00\u202FPM"},
  };
  // "XYZ-9" is POSIX notation for nine hours east of UTC. Los Angeles adds daylight saving time,
  // in force for the June date but not for the December one.
  for (const char* zone : {"UTC0", "XYZ-9", "America/Los_Angeles"}) {
    ScopedEnvVar tz("TZ", zone);
    // Makes the C library take up the new TZ before the file is opened, so that both directions of
    // the conversion use the same zone.
    tzset();
    for (Order order : {Order::kLittle, Order::kBig}) {
      for (const Case& c : cases) {
        void* h = OpenCamera(order, *c.fields);
        ASSERT_NE(h, nullptr);
        SCOPED_TRACE(std::string(zone) + " " + c.locale + " " + c.date);
        tsk::SetDateFormatLocale(c.locale);
        CString date, time;
        EXPECT_EQ(tskExifGetDataString(h, EXIFSTR_DATE, date), 1);
        EXPECT_STREQ(date, c.date);
        EXPECT_EQ(tskExifGetDataString(h, EXIFSTR_TIME, time), 1);
        EXPECT_STREQ(time, c.time);
      }
    }
  }
  // The last zone's TZ setting has ended with its loop pass; this makes the C library follow the
  // environment again.
  tzset();
}

TEST_F(DisplayStringsTest, DateThatCannotBeReadGivesZero) {
  CameraFields before1970;  // no date: all zero
  before1970.dateTaken = "0000:00:00 00:00:00";
  // The second way to have no date: the tag is absent, whereas the file above carries one made of
  // zeros. Both must give 0 for the date and for the time, with no report.
  TiffBuilder noDate;
  noDate.ifd0().Ascii(271, "ACME Optical");
  noDate.exif().Short(37385, 1);
  void* handles[] = {OpenCamera(Order::kLittle, before1970), Open(noDate)};
  for (void* h : handles) {
    ASSERT_NE(h, nullptr);
    for (unsigned id : {EXIFSTR_DATE, EXIFSTR_TIME}) {
      ErrorCapture errors;
      CString out(kUntouched);
      EXPECT_EQ(tskExifGetDataString(h, id, out), 0);
      EXPECT_STREQ(out, kUntouched);
      EXPECT_EQ(errors.Count(), 0u);
    }
  }
}

// The 35 mm texts with the user-wide factor: auto-detection off, and no
// profile in a private configuration directory, so the factor is 5.5.
TEST_F(DisplayStringsTest, Focal35mmWithTheProfileFactorEndsInAnAsterisk) {
  TempDir config, tmp;
  ScopedEnvVar xdg("XDG_CONFIG_HOME", config.path());
  ScopedEnvVar tmpdir("TMPDIR", tmp.path());
  // A process-wide switch, turned on again at the end for the tests that follow.
  tskEnableAutoDetectConversionFactor(0);
  for (Order order : {Order::kLittle, Order::kBig}) {
    SCOPED_TRACE(order == Order::kBig ? "MM" : "II");
    CString out(kUntouched);
    // 6.0 mm x 5.5 = 33 mm. The asterisk marks a result from the user-wide factor; one from the
    // camera table has none.
    EXPECT_EQ(tskExifGetDataString(OpenCamera(order), EXIFSTR_FOCAL_35MM, out), 1);  // 6.0 mm
    EXPECT_STREQ(out, "33mm (equiv.)*");

    // Without a focal length there is nothing to multiply, so the call gives 0 and writes nothing.
    CString none(kUntouched);
    EXPECT_EQ(tskExifGetDataString(OpenWith(order, [](Ifd& x) { x.Short(37385, 1); }), EXIFSTR_FOCAL_35MM, none), 0);
    EXPECT_STREQ(none, kUntouched);
  }
  tskEnableAutoDetectConversionFactor(1);
}

// The camera table is read once per process, so the match is checked in a
// fresh process (the death-test child re-runs this test from the start) with
// its own configuration and temporary directories.
int Focal35mmFromCameraTableInFreshProcess() {
  // The return value becomes the child's exit code: 0 for the right text, 1 for a wrong result or
  // text, 2 without a temporary directory, 3 when the file does not open. The scratch objects live
  // in this function because _exit runs no destructors.
  CString out(kUntouched);
  int result;
  {
    TempDir config, tmp;
    ScopedEnvVar xdg("XDG_CONFIG_HOME", config.path());
    ScopedEnvVar tmpdir("TMPDIR", tmp.path());
    char camDir[NESK_MAX_PATH];
    // Needs TMPDIR set first, since the directory is created below it. The path ends with a
    // separator, so the file name can be appended directly.
    if (!NeskGetVarneoTempDir(camDir)) return 2;
    // The names are lower case and only part of the camera's ("acme" for "ACME Optical", "x100"
    // for "ACME X100"), so the match must ignore case and accept a part. The factor is in
    // hundredths: 480 is 4.8, and 6.0 mm x 4.8 = 28.8, shown as 29.
    const std::string table =
        "[FactorFor35mm]\nVersion=1\nTotalItemNo=1\n"
        "[Camera0]\nManufacturer=acme\nMake=x100\nConversionFactor=480\nMinFocalLength=7\nMaxFocalLength=21\n";
    // Must be in place before the first lookup, because a table read too early would stay in use
    // for the whole process.
    tsk::test::WriteFile(std::string(camDir) + "Camera.dat", tsk::test::Bytes(table.begin(), table.end()));

    TiffBuilder tiff(Order::kBig);
    tsk::build::AddCameraFields(tiff, CameraFields());  // ACME Optical, ACME X100, 6.0 mm
    std::string path = tmp.File("camera.jpg");
    tsk::test::WriteFile(path, tsk::build::ExifJpeg(tiff.Build()));
    void* h = nullptr;
    if (!tskExifGetDataBegin(path.c_str(), 1, &h)) return 3;
    result = tskExifGetDataString(h, EXIFSTR_FOCAL_35MM, out);
    tskExifGetDataEnd(h);
  }
  if (result == 1 && out == "29mm (equiv.)") return 0;
  // gtest shows the child's stderr when the exit code is wrong, so the actual text can be seen
  // there.
  std::fprintf(stderr, "result %d, text \"%s\"\n", result, out.c_str());
  return 1;
}

TEST(DisplayStringsDeathTest, Focal35mmFromTheCameraTableHasNoAsterisk) {
  // The "fast" style merely forks and would inherit a camera table this process had already read.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(Focal35mmFromCameraTableInFreshProcess()), ::testing::ExitedWithCode(0), "");
}

// Builds a locale whose only definition is a decimal comma, in dir. False
// when the system cannot compile locales.
bool MakeCommaLocale(const TempDir& dir) {
  const std::string source =
      "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\nEND LC_NUMERIC\n";
  tsk::test::WriteFile(dir.File("comma.src"), tsk::test::Bytes(source.begin(), source.end()));
  // -c makes localedef write its output despite warnings. The exit status says nothing useful, so
  // the presence of the LC_NUMERIC file decides; that also covers a system without localedef.
  std::string cmd = "localedef -c -i '" + dir.File("comma.src") + "' -f ANSI_X3.4-1968 '" +
                    dir.File("tsk_comma") + "' >/dev/null 2>&1";
  (void)std::system(cmd.c_str());  // exits 1 for the categories left undefined
  return tsk::test::FileExists(dir.File("tsk_comma/LC_NUMERIC"));
}

// A host that set a decimal-comma LC_NUMERIC still gets decimal points, and
// keeps its own locale after the call.
TEST_F(DisplayStringsTest, NumbersIgnoreTheHostsNumericLocale) {
  TempDir locales;
  if (!MakeCommaLocale(locales)) GTEST_SKIP() << "localedef not available";
  // glibc looks for locales in LOCPATH, so it has to be set before setlocale is called.
  ScopedEnvVar locpath("LOCPATH", locales.path());
  if (!setlocale(LC_NUMERIC, "tsk_comma")) GTEST_SKIP() << "cannot switch LC_NUMERIC";
  // Proves that the comma is really in force; otherwise the texts below would have decimal points
  // anyway and the test would show nothing.
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 2.5);
  EXPECT_STREQ(probe, "2,5");

  // Opened under the comma locale as well, so loading the file is covered along with the
  // formatting.
  void* h = OpenCamera(Order::kLittle);
  struct {
    unsigned id;
    const char* text;
  } cases[] = {
      {EXIFSTR_FNUMBER, "f/2.8"},       {EXIFSTR_EXPOSURE_BIAS, "-0.7 EV"}, {EXIFSTR_FOCAL_LENGTH, "6.0mm"},
      {EXIFSTR_SHUTTER_SPEED, "7.0 "}, {EXIFSTR_APERTURE, "3.0"},          {EXIFSTR_EXPOSURE_TIME, "1/125 秒"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    CString out;
    EXPECT_EQ(tskExifGetDataString(h, c.id, out), 1);
    EXPECT_STREQ(out, c.text);
  }
  // The same probe again: the calls must not have left LC_NUMERIC switched to another locale.
  std::snprintf(probe, sizeof probe, "%.1f", 2.5);
  EXPECT_STREQ(probe, "2,5");
  // Later tests in this process expect decimal points.
  setlocale(LC_NUMERIC, "C");
}

}  // namespace
