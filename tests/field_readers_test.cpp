// The typed queries on loaded handles, in both byte orders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "exports/handle.h"
#include "tessark/extra.h"
#include "tiff/exif_image.h"
#include "platform/localtime.h"
#include "support/exif_fixture.h"
#include "support/fault_env.h"

namespace tsk::test {
namespace {

using build::Bytes;
using build::CameraFields;
using build::Order;
using build::TiffBuilder;

// The date taken (DateTimeOriginal) as the file stores it.
void DateTaken(TiffBuilder& t, const Bytes& value) {
  // ASCII counts bytes, so the count is simply the size of the value and nothing is appended. A
  // test that wants a terminator must put it in value itself, which is what lets DateRules store
  // dates that are too short or unterminated.
  t.exif().Data(36867, build::kAscii, static_cast<uint32_t>(value.size()), value);
}

// Each test runs once per byte order with its own handle. files_ is declared before h_, so the
// handle is destroyed first, while the object that wrote its file still exists.
class FieldReaders : public ::testing::TestWithParam<Order> {
 protected:
  // Opens a loaded handle, in place of the one before, on a file in the
  // test's byte order built by edit; the result of the open.
  template <class Edit>
  int Open(Edit edit) {
    TiffBuilder t(GetParam());
    edit(t);
    // Tests call Open repeatedly inside their case loops, so the handle of the previous case is
    // given up before the next file is opened. The first call in a test runs this on a handle that
    // has not been opened yet.
    h_.Release();
    return h_.Open(files_.WriteTiff(t));
  }
  // Fetched anew at each use, because Open replaces the handle; a pointer kept from before an Open
  // must not be used after it.
  void* h() const { return h_.get(); }

  ExifFiles files_;
  Handle h_;
};

TEST_P(FieldReaders, EveryTypedQueryOfACameraFile) {
  CameraFields f;
  ASSERT_EQ(Open([&](TiffBuilder& t) { build::AddCameraFields(t, f); }), 1);
  CString make, model;
  ASSERT_EQ(tskExifGetManufacturerName(h(), make), 1);
  EXPECT_STREQ(make, "ACME Optical");
  ASSERT_EQ(tskExifGetInputEquipmentModelName(h(), model), 1);
  EXPECT_STREQ(model, "ACME X100");
  CTime when;
  ASSERT_EQ(tskExifGetPictureTakenDate(h(), when), 1);
  // The stored date carries no zone, so the expected time is built from the same local fields and
  // the test holds in whatever zone the machine runs.
  EXPECT_EQ(when.GetTime(), MakeLocalTime(2024, 6, 15, 14, 30, 45));
  // Starts at a value that is neither on nor off, so a query that returned 1 without storing
  // anything would be noticed.
  int flash = -1;
  ASSERT_EQ(tskExifIsFlashOn(h(), flash), 1);
  EXPECT_EQ(flash, 1);
  // These four readers share one signature with unsigned outputs; exposure time stores into long
  // and is checked separately below. The pair comes back as stored, not reduced: 60/10 stays 60
  // and 10, not 6 and 1.
  const struct {
    const char* name;
    int (*read)(void*, unsigned&, unsigned&);
    unsigned num, den;
  } rationals[] = {
      {"aperture", tskExifGetAperture, 3, 1},
      {"shutter speed", tskExifGetShutterSpeed, 7, 1},
      {"focal length", tskExifGetFocalLength, 60, 10},
      {"F number", tskExifGetFNumber, 28, 10},
  };
  for (const auto& r : rationals) {
    unsigned n = 0, d = 0;
    ASSERT_EQ(r.read(h(), n, d), 1) << r.name;
    EXPECT_EQ(n, r.num) << r.name;
    EXPECT_EQ(d, r.den) << r.name;
  }
  long en = 0, ed = 0;
  ASSERT_EQ(tskExifGetExposureTime(h(), en, ed), 1);
  EXPECT_EQ(en, 1);
  EXPECT_EQ(ed, 125);
  CSize size;
  ASSERT_EQ(tskExifGetValidImgDimension(h(), size), 1);
  EXPECT_EQ(size.cx, 640);
  EXPECT_EQ(size.cy, 480);
}

TEST_P(FieldReaders, MissingTagsGiveZeroWithoutReports) {
  // One unrelated tag gives the file a directory that opens normally, so the zeros below come from
  // absent tags and not from a failed open.
  ASSERT_EQ(Open([](TiffBuilder& t) { t.ifd0().Short(274, 1); }), 1);
  // Created after the open, so that the count at the end concerns the queries alone.
  ErrorCapture errors;
  CString s;
  CTime when;
  int flash;
  unsigned n, d;
  long en, ed;
  CSize size;
  EXPECT_EQ(tskExifGetManufacturerName(h(), s), 0);
  EXPECT_EQ(tskExifGetInputEquipmentModelName(h(), s), 0);
  EXPECT_EQ(tskExifGetPictureTakenDate(h(), when), 0);
  EXPECT_EQ(tskExifIsFlashOn(h(), flash), 0);
  EXPECT_EQ(tskExifGetAperture(h(), n, d), 0);
  EXPECT_EQ(tskExifGetExposureTime(h(), en, ed), 0);
  EXPECT_EQ(tskExifGetValidImgDimension(h(), size), 0);
  EXPECT_EQ(errors.Count(), 0u);
}

// Exposure time into long: a RATIONAL's unsigned numbers are zero-extended
// (2^31 and up stay positive), an SRATIONAL's signed ones sign-extended;
// the texts divide them as before.
TEST_P(FieldReaders, ExposureTimeByStoredType) {
  struct Case {
    const char* name;
    bool isSigned;
    // The raw 32 bits of each number; isSigned decides how they are stored and thus how they must
    // be widened. The expected 2147483648 and 4294967295 need a 64-bit long.
    uint32_t num, den;
    long wantNum, wantDen;
  };
  const Case cases[] = {
      {"RATIONAL 1/125", false, 1, 125, 1, 125},
      {"RATIONAL numerator 2^31", false, 0x80000000u, 1, 2147483648L, 1},
      {"RATIONAL denominator 2^32 - 1", false, 1, 0xFFFFFFFFu, 1, 4294967295L},
      {"SRATIONAL -2/3", true, uint32_t(-2), 3, -2, 3},
      {"SRATIONAL 1/-125", true, 1, uint32_t(-125), 1, -125},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Open([&](TiffBuilder& t) {
      // The cast turns the bits back into the signed number: 0xFFFFFFFE is stored as -2 and must
      // come back as -2. A reader that zero-extended it would give 4294967294.
      if (c.isSigned)
        t.exif().SRational(33434, int32_t(c.num), int32_t(c.den));
      else
        t.exif().Rational(33434, c.num, c.den);
    }), 1) << c.name;
    long n = 0, d = 0;
    ASSERT_EQ(tskExifGetExposureTime(h(), n, d), 1) << c.name;
    EXPECT_EQ(n, c.wantNum) << c.name;
    EXPECT_EQ(d, c.wantDen) << c.name;
  }
}

// A rational field stored at an integer type is its first value over 1; a
// value of no numeric type is the pair of its first 8 bytes, and one of 5
// to 7 bytes holds no whole pair.
TEST_P(FieldReaders, RationalAtAnotherTypeIsReadAsThatType) {
  ASSERT_EQ(Open([](TiffBuilder& t) {
    t.exif()
        .Data(37378, build::kByte, 5, {1, 2, 3, 4, 5})
        .Data(37377, build::kUndefined, 7, {1, 2, 3, 4, 5, 6, 7})
        .Data(37386, build::kLong, 2, {28, 0, 0, 0, 10, 0, 0, 0})
        .Data(33437, build::kUndefined, 8, {28, 0, 0, 0, 10, 0, 0, 0});
  }), 1);
  const bool little = GetParam() == Order::kLittle;
  unsigned n = 0, d = 0;
  ASSERT_EQ(tskExifGetAperture(h(), n, d), 1);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(d, 1u);
  EXPECT_EQ(tskExifGetShutterSpeed(h(), n, d), 0);
  ASSERT_EQ(tskExifGetFocalLength(h(), n, d), 1);
  EXPECT_EQ(n, little ? 28u : 28u << 24);
  EXPECT_EQ(d, 1u);
  ASSERT_EQ(tskExifGetFNumber(h(), n, d), 1);
  EXPECT_EQ(n, little ? 28u : 28u << 24);
  EXPECT_EQ(d, little ? 10u : 10u << 24);
}

TEST_P(FieldReaders, DateRules) {
  struct Case {
    const char* name;
    Bytes value;
    int result;
    int64_t expect;  // -1: the failure value
  };
  auto text = [](const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
  };
  const Case cases[] = {
      {"ordinary", text("2024:06:15 14:30:45"), 1, MakeLocalTime(2024, 6, 15, 14, 30, 45)},
      {"before 1970", text("1969:12:31 10:00:00"), 1, MakeLocalTime(1969, 12, 31, 10, 0, 0)},
      {"2040-06-01 12:00:00", text("2040:06:01 12:00:00"), 1, MakeLocalTime(2040, 6, 1, 12, 0, 0)},
      {"last 32-bit second and the next", text("2038:01:19 03:14:08"), 1, MakeLocalTime(2038, 1, 19, 3, 14, 8)},
      {"all zero", text("0000:00:00 00:00:00"), 0, -1},
      {"month 13 is no month", text("2020:13:01 00:00:00"), 0, -1},
      {"blank seconds", text("2020:01:02 03:04:  "), 1, MakeLocalTime(2020, 1, 2, 3, 4, 0)},
      {"signed month is no month", text("2020:-1:02  3:04:05"), 0, -1},
      {"blank hour", text("2020:01:02  3:04:05"), 1, MakeLocalTime(2020, 1, 2, 3, 4, 5)},
      {"all blank", text("    :  :     :  :  "), 0, -1},
      {"shorter than the layout", text("2020:01:02 03:0"), 0, 0},
      {"19 bytes without terminator", Bytes{'2', '0', '2', '0', ':', '0', '1', ':', '0', '2', ' ', '0', '3', ':',
                                            '0', '4', ':', '0', '5'}, 1, MakeLocalTime(2020, 1, 2, 3, 4, 5)},
      {"digits running on", Bytes{'2', '0', '2', '0', ':', '0', '1', ':', '0', '2', ' ', '0', '3', ':',
                              '0', '4', ':', '0', '5', '9'}, 1, MakeLocalTime(2020, 1, 2, 3, 4, 59)},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Open([&](TiffBuilder& t) { DateTaken(t, c.value); }), 1) << c.name;
    CTime when(0);
    EXPECT_EQ(tskExifGetPictureTakenDate(h(), when), c.result) << c.name;
    EXPECT_EQ(when.GetTime(), c.expect) << c.name;
  }
}

// The date taken as calendar fields is what localtime_r gives for its time,
// in zones with and without daylight saving: on both sides of a change, in
// the hour a change repeats, before 1970; in the hour a change skips they
// are the clock as written, with the offset that names the time. The second
// ask (the kept date) gives the same. Without a date there are none, and no
// report.
TEST_P(FieldReaders, DateTakenFieldsAreTheLocalFieldsOfItsTime) {
  std::optional<std::string> savedTz;
  if (const char* tz = getenv("TZ")) savedTz = tz;
  const char* const zones[] = {"UTC0", "America/New_York", "Europe/Berlin", "Australia/Lord_Howe"};
  const char* const dates[] = {
      "2024:06:15 14:30:45", "2024:01:15 08:00:00", "2024:03:10 02:30:00", "2024:11:03 01:30:00",
      "2024:03:31 02:30:00", "2024:10:06 02:15:00", "1969:12:31 10:00:00", "2020:12:31 23:59:59",
  };
  for (const char* zone : zones) {
    setenv("TZ", zone, 1);
    tzset();
    for (const char* date : dates) {
      SCOPED_TRACE(std::string(zone) + " " + date);
      const std::string text = date;
      Bytes value(text.begin(), text.end());
      value.push_back(0);
      ASSERT_EQ(Open([&](TiffBuilder& t) { DateTaken(t, value); }), 1);
      struct tm got = {}, again = {}, want = {};
      ASSERT_EQ(tskExifGetPictureTakenFields(h(), &got), 1);
      CTime when;
      ASSERT_EQ(tskExifGetPictureTakenDate(h(), when), 1);
      const time_t seconds = static_cast<time_t>(when.GetTime());
      ASSERT_NE(localtime_r(&seconds, &want), nullptr);
      struct tm written = {};
      ASSERT_NE(strptime(date, "%Y:%m:%d %H:%M:%S", &written), nullptr);
      if (want.tm_hour != written.tm_hour || want.tm_min != written.tm_min) {
        // A skipped clock (every date here is before it): the clock as
        // written, in the zone's state of the day before, whose offset
        // made the time.
        const time_t dayBefore = seconds - 86400;
        struct tm before = {};
        ASSERT_NE(localtime_r(&dayBefore, &before), nullptr);
        const time_t wall = timegm(&written);
        ASSERT_NE(gmtime_r(&wall, &want), nullptr);
        want.tm_isdst = before.tm_isdst;
        want.tm_gmtoff = before.tm_gmtoff;
        EXPECT_EQ(wall - want.tm_gmtoff, seconds);
      }
      ASSERT_EQ(tskExifGetPictureTakenFields(h(), &again), 1);
      for (const struct tm* f : {&got, &again}) {
        EXPECT_EQ(f->tm_year, want.tm_year);
        EXPECT_EQ(f->tm_mon, want.tm_mon);
        EXPECT_EQ(f->tm_mday, want.tm_mday);
        EXPECT_EQ(f->tm_hour, want.tm_hour);
        EXPECT_EQ(f->tm_min, want.tm_min);
        EXPECT_EQ(f->tm_sec, want.tm_sec);
        EXPECT_EQ(f->tm_wday, want.tm_wday);
        EXPECT_EQ(f->tm_yday, want.tm_yday);
        EXPECT_EQ(f->tm_isdst, want.tm_isdst);
        EXPECT_EQ(f->tm_gmtoff, want.tm_gmtoff);
      }
    }
  }
  if (savedTz)
    setenv("TZ", savedTz->c_str(), 1);
  else
    unsetenv("TZ");
  tzset();

  ASSERT_EQ(Open([](TiffBuilder& t) { t.ifd0().Short(274, 1); }), 1);
  ErrorCapture errors;
  struct tm fields = {};
  EXPECT_EQ(tskExifGetPictureTakenFields(h(), &fields), 0);
  EXPECT_EQ(errors.Count(), 0u);
  EXPECT_EQ(tskExifGetPictureTakenFields(h(), nullptr), 0);
  EXPECT_EQ(errors.Count(), 1u);
  EXPECT_EQ(errors.LastCode(), TSK_ERR_BAD_ARGUMENT);
}

// Texts of 4 bytes or fewer stand in the entry's value field and are read
// from there; longer ones from their offset as before.
TEST_P(FieldReaders, MakeAndModelInLineAndOutOfLine) {
  struct Case {
    const char* name;
    uint16_t type;
    Bytes value;
    const char* want;
  };
  const Case cases[] = {
      {"three letters", build::kAscii, {'L', 'G', 'E', 0}, "LGE"},
      {"two letters", build::kAscii, {'N', '7', 0}, "N7"},
      {"four without terminator", build::kAscii, {'A', 'B', 'C', 'D'}, "ABCD"},
      {"terminator only", build::kAscii, {0}, ""},
      {"five bytes, out of line", build::kAscii, {'C', 'a', 'n', 'o', 0}, "Cano"},
      {"undefined type, in line", build::kUndefined, {'H', 'T', 'C', 0}, "HTC"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Open([&](TiffBuilder& t) {
      // Both types used here have one-byte units, so count equals the byte length, and 4 or less
      // puts the text in line.
      const uint32_t count = uint32_t(c.value.size());
      t.ifd0().Data(271, c.type, count, c.value).Data(272, c.type, count, c.value);
    }), 1) << c.name;
    // Non-empty beforehand, so the terminator-only case proves that an empty text overwrites the
    // output and still returns 1.
    CString make = "previous", model = "previous";
    ASSERT_EQ(tskExifGetManufacturerName(h(), make), 1) << c.name;
    EXPECT_STREQ(make, c.want) << c.name;
    ASSERT_EQ(tskExifGetInputEquipmentModelName(h(), model), 1) << c.name;
    EXPECT_STREQ(model, c.want) << c.name;
    // A non-empty text stays in the cache like any other.
    EXPECT_STREQ(tsk::ImageOf(h())->m_make, c.want) << c.name;
  }
}

TEST_P(FieldReaders, MakeFromIfd1AndWithoutTerminator) {
  ASSERT_EQ(Open([](TiffBuilder& t) {
    // IFD0 has no make here, so the query must fall back to IFD1. The model is 6 bytes, stored out
    // of line, and has to end at its count because no terminator follows.
    t.ifd1().Ascii(271, "Thumb Maker");
    t.ifd0().Data(272, build::kAscii, 6, {'M', 'o', 'd', 'e', 'l', 'X'});
  }), 1);
  CString make, model;
  ASSERT_EQ(tskExifGetManufacturerName(h(), make), 1);
  EXPECT_STREQ(make, "Thumb Maker");
  ASSERT_EQ(tskExifGetInputEquipmentModelName(h(), model), 1);
  EXPECT_STREQ(model, "ModelX");
}

TEST_P(FieldReaders, SecondMakeQueryComesFromTheCache) {
  ASSERT_EQ(Open([](TiffBuilder& t) { t.ifd0().Ascii(271, "Cached Maker"); }), 1);
  CString make;
  ASSERT_EQ(tskExifGetManufacturerName(h(), make), 1);
  FaultEnv env;
  // Declared after env and therefore destroyed first, so the environment is uninstalled before the
  // object it points to goes away.
  ScopedEnv scoped(&env);
  env.FailAll(Op::kRead, Fault::kFileError);
  env.FailAll(Op::kSeek, Fault::kFileError);
  CString again;
  ASSERT_EQ(tskExifGetManufacturerName(h(), again), 1);
  EXPECT_STREQ(again, "Cached Maker");
  // A right answer alone would not rule out a read that failed and was ignored; zero injected
  // faults shows that no read or seek was attempted.
  EXPECT_EQ(env.Injected(), 0) << "the file was touched";
}

// The flash fired when bit 0 of the Flash value is set, the value read as
// its type: a SHORT is the field's first 16 bits in the file's order, a LONG
// all 32, and padding never counts. Text 1002 follows.
TEST_P(FieldReaders, FlashFiredIsBitZeroOfTheTypedValue) {
  const bool little = GetParam() == Order::kLittle;
  // Padding follows the value in either order. For 16 with padding 1, 1 the big-endian bytes are
  // 00 10 01 01; taken as 32 bits that is 0x00100101, whose bit 0 is set, and the flash would
  // wrongly count as fired.
  auto field16 = [&](uint16_t v, uint8_t pad0, uint8_t pad1) {
    return little ? Bytes{uint8_t(v), uint8_t(v >> 8), pad0, pad1} : Bytes{uint8_t(v >> 8), uint8_t(v), pad0, pad1};
  };
  // The reverse trap: 0x10000 is 00 01 00 00 in big endian, so reading only the first 16 bits
  // would give 1 and a false "fired".
  auto field32 = [&](uint32_t v) {
    return little ? Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}
                  : Bytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  };
  struct Case {
    const char* name;
    uint16_t type;
    uint32_t count;
    Bytes field;
    int result, fired;
  };
  const Case cases[] = {
      {"0: no flash", build::kShort, 1, field16(0, 0, 0), 1, 0},
      {"1: fired", build::kShort, 1, field16(1, 0, 0), 1, 1},
      {"9: fired, forced on", build::kShort, 1, field16(9, 0, 0), 1, 1},
      {"16: off, did not fire", build::kShort, 1, field16(16, 0, 0), 1, 0},
      {"24: auto, did not fire", build::kShort, 1, field16(24, 0, 0), 1, 0},
      {"25: auto, fired", build::kShort, 1, field16(25, 0, 0), 1, 1},
      {"16 with padding 1", build::kShort, 1, field16(16, 1, 1), 1, 0},
      {"0 with padding 1", build::kShort, 1, field16(0, 0, 1), 1, 0},
      {"LONG 1", build::kLong, 1, field32(1), 1, 1},
      {"LONG 0x10000", build::kLong, 1, field32(0x10000), 1, 0},
      {"SHORT of no value", build::kShort, 0, field16(1, 0, 0), 0, -1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Open([&](TiffBuilder& t) { t.exif().Data(37385, c.type, c.count, c.field); }), 1) << c.name;
    // Must still be -1 after the SHORT of count 0: the query returns 0 and leaves the output
    // alone.
    int on = -1;
    EXPECT_EQ(tskExifIsFlashOn(h(), on), c.result) << c.name;
    EXPECT_EQ(on, c.fired) << c.name;
    CString text;
    ASSERT_EQ(tskExifGetDataString(h(), EXIFSTR_FLASH, text), 1) << c.name;
    // The text query succeeds even for the entry without a value, where the typed query gave 0,
    // and then reads as not fired.
    EXPECT_STREQ(text, c.fired == 1 ? "是" : "否") << c.name;
  }
}

// Pixel dimensions read by type in either byte order: SHORT 3504 with
// non-zero padding is 3504, not 229641648.
TEST_P(FieldReaders, Dimensions) {
  const bool little = GetParam() == Order::kLittle;
  struct Case {
    const char* name;
    uint16_t type;
    // 3000 is 0x0BB8 and 1000000 is 0x000F4240. With padding 1, reading the SHORT as a LONG would
    // give 65536 + 3000 = 68536 in little endian and 196608001 in big endian.
    Bytes field;  // the value field as the file stores it
    int expect;
  };
  const Case cases[] = {
      {"SHORT", 3, little ? Bytes{0xB8, 0x0B, 0, 0} : Bytes{0x0B, 0xB8, 0, 0}, 3000},
      {"LONG", 4, little ? Bytes{0x40, 0x42, 0x0F, 0} : Bytes{0, 0x0F, 0x42, 0x40}, 1000000},
      {"SHORT with padding", 3, little ? Bytes{0xB0, 0x0D, 0xB0, 0x0D} : Bytes{0x0D, 0xB0, 0x0D, 0xB0}, 3504},
      {"SHORT with padding 1", 3, little ? Bytes{0xB8, 0x0B, 1, 0} : Bytes{0x0B, 0xB8, 0, 1}, 3000},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Open([&](TiffBuilder& t) { t.exif().Data(40962, c.type, 1, c.field).Data(40963, c.type, 1, c.field); }),
              1) << c.name;
    CSize size;
    ASSERT_EQ(tskExifGetValidImgDimension(h(), size), 1) << c.name;
    EXPECT_EQ(size.cx, c.expect) << c.name;
    EXPECT_EQ(size.cy, c.expect) << c.name;
    CString text;
    ASSERT_EQ(tskExifGetDataString(h(), EXIFSTR_DIMENSION, text), 1) << c.name;
    EXPECT_EQ(std::string(text), std::to_string(c.expect) + " x " + std::to_string(c.expect)) << c.name;
  }
  // A missing height gives 0 with the width already stored.
  ASSERT_EQ(Open([&](TiffBuilder& t) { t.exif().Long(40962, 800); }), 1);
  CSize size;
  // A result of 0 therefore does not mean that size is untouched; callers have to check the result
  // before using either side.
  EXPECT_EQ(tskExifGetValidImgDimension(h(), size), 0);
  EXPECT_EQ(size.cx, 800);
  EXPECT_EQ(size.cy, 0);
}

// Runs the whole suite once per byte order. The name function labels the runs, and its results
// must be distinct and made of characters that a test name allows.
INSTANTIATE_TEST_SUITE_P(ByteOrders, FieldReaders, ::testing::Values(Order::kLittle, Order::kBig),
                         [](const auto& info) { return std::string(OrderName(info.param)); });

}  // namespace
}  // namespace tsk::test
