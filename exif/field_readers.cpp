#include "exif/field_readers.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "exif/tag_reader.h"
#include "platform/civil_days.h"
#include "platform/decimal_text.h"
#include "platform/localtime.h"
#include "tiff/tag_value.h"

namespace tsk {
namespace {

// Fetches value when it lies out of line (Data() stays null for a value in
// line): the fetch's failure, else success.
[[gnu::always_inline]] inline Status FetchIfOutOfLine(CExifImage& file, CTagValue& value) {
  if (!value.IsOutOfLine()) return Status::Ok();
  return value.Fetch(file.Reader().m_stream);
}

const char* Text(const uint8_t* p) { return reinterpret_cast<const char*>(p); }

// The fields of a date whose fourteen digits all stand in their places and
// whose seconds end after two digits, as the field-by-field reading gives
// them; false for any other value (blanks, signs, longer seconds), which is
// read field by field. [d, end) holds at least 17 bytes.
bool DigitsOfDate(const uint8_t* d, const uint8_t* end, int* year, int* month, int* day, int* hour, int* minute,
                  int* second) {
  if (end - d < 19 || (end - d > 19 && static_cast<unsigned>(d[19] - '0') < 10)) return false;
  static constexpr uint8_t kDigits[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
  unsigned v[sizeof kDigits];
  for (size_t i = 0; i < sizeof kDigits; ++i) {
    v[i] = static_cast<unsigned>(d[kDigits[i]]) - '0';
    if (v[i] > 9) return false;
  }
  *year = static_cast<int>(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3]);
  *month = static_cast<int>(v[4] * 10 + v[5]);
  *day = static_cast<int>(v[6] * 10 + v[7]);
  *hour = static_cast<int>(v[8] * 10 + v[9]);
  *minute = static_cast<int>(v[10] * 10 + v[11]);
  *second = static_cast<int>(v[12] * 10 + v[13]);
  return true;
}

}  // namespace

// The value is "YYYY:MM:DD HH:MM:SS" plus a terminator, 20 bytes. The fields
// are cut at their fixed positions, the last separator standing at byte 16;
// a value too short to hold them all fails quietly. Some cameras leave out
// the terminator (19 bytes): the seconds then end with the fetched bytes.
Status ReadDateTaken(CExifImage& file, CTime& out) { return ReadDateTaken(file, out, nullptr); }

Status ReadDateTaken(CExifImage& file, CTime& out, struct tm* fields) {
  CExifImage::TakenDate& taken = file.m_taken;
  if (taken.valid) {
    out = CTime(taken.time);
    if (fields) *fields = BreakKeptFields(&taken.fields);
    return Status::Ok();
  }
  Status failure;
  const TIFF_ENTRY* e = file.Reader().FindExif(kTagDateTimeOriginal, &failure);
  if (!e) return failure;
  CTagValue value(e);
  if (Status s = FetchIfOutOfLine(file, value); !s) return s;
  if (!value.Data() || value.Size() < 17) return Status::Quiet();
  const uint8_t* d = value.Data();
  const uint8_t* end = d + value.Size();
  int year, month, day, hour, minute, second;
  if (!DigitsOfDate(d, end, &year, &month, &day, &hour, &minute, &second)) {
    // Each field ends where the next separator stands; the seconds run to
    // the first non-digit, inside the fetched bytes.
    year = ParseDecimalInt(Text(d), Text(d + 4));
    month = ParseDecimalInt(Text(d + 5), Text(d + 7));
    day = ParseDecimalInt(Text(d + 8), Text(d + 10));
    hour = ParseDecimalInt(Text(d + 11), Text(d + 13));
    minute = ParseDecimalInt(Text(d + 14), Text(d + 16));
    second = ParseDecimalInt(Text(d + 17), Text(end));
  }
  // A date the calendar lacks (30 February, 25:61, month 0 or 13) is no
  // date: carried into the next field it would name another day.
  if (!IsCalendarTime(year, month, day, hour, minute, second)) {
    out = CTime(-1);
    return Status::Quiet();
  }
  KeptFields local;
  const int64_t t = MakeLocalTime(year, month, day, hour, minute, second, &local);
  out = CTime(t);
  if (t == -1) return Status::Quiet();
  KeepWrittenClock(t, year, month, day, hour, minute, second, &local);
  taken.time = t;
  taken.fields = local;
  taken.valid = true;
  if (fields) *fields = BreakKeptFields(&taken.fields);
  return Status::Ok();
}

// A value of 4 bytes or fewer stands in the entry itself and is read from
// there ("LGE", "HTC", "N78"). IFD1 is searched when IFD0 has no entry; a
// failure of IFD0's read ends the search.
Status ReadMakeOrModel(CExifImage& file, CString& out, BOOL make) {
  const uint16_t tag = make ? kTagMake : kTagModel;
  CExifReader& r = file.Reader();
  Status failure;
  const TIFF_ENTRY* e = r.Find(tag, 0, &failure);
  if (!e && !failure.reports()) e = r.Find(tag, 1, &failure);
  if (!e) return failure;
  CTagValue value(e);
  const char* text;
  size_t size;
  char inLine[4];
  if (value.IsOutOfLine()) {
    if (Status s = value.Fetch(r.m_stream); !s) return s;
    text = reinterpret_cast<const char*>(value.Data());
    size = value.Size();
  } else {
    size = static_cast<size_t>(value.ValueSize());
    if (size)
      if (Status s = ReadValueBytes(file, *e, 0, static_cast<uint32_t>(size), reinterpret_cast<uint8_t*>(inLine)); !s)
        return s;
    text = inLine;
  }
  out = CString(text, strnlen(text, size));
  return Status::Ok();
}

Status ReadCachedMakeOrModel(CExifImage& file, CString& out, BOOL make) {
  CString& cache = make ? file.m_make : file.m_model;
  if (!cache.IsEmpty()) {
    out = cache;
    return Status::Ok();
  }
  if (Status s = ReadMakeOrModel(file, out, make); !s) return s;
  cache = out;
  return Status::Ok();
}

namespace {

// The first value of an integer-typed entry (BYTE, SHORT, LONG, their
// signed forms, UNDEFINED), read as its type in the file's byte order: the
// padding of an in-line value never counts. A quiet failure for a value of
// no element; *integer is cleared for a type that holds no integer, whose
// value field is then taken as read.
Status FirstInteger(CExifImage& file, const TIFF_ENTRY& e, int64_t& value, bool* integer) {
  *integer = false;
  switch (e.type) {
    case 1: case 3: case 4: case 6: case 7: case 8: case 9: break;
    default: value = e.value; return Status::Ok();
  }
  TagNumber n;
  if (Status s = ReadTagNumber(file, e, 0, n); !s) return s;
  *integer = true;
  value = n.integer;
  return Status::Ok();
}

}  // namespace

// Bit 0 of the Flash value tells whether the flash fired (16, "off", and
// 24, "auto, did not fire", have it clear).
Status ReadFlashOn(CExifImage& file, int& on) {
  Status failure;
  const TIFF_ENTRY* e = file.Reader().FindExif(kTagFlash, &failure);
  if (!e) return failure;
  int64_t v;
  bool integer;
  if (Status s = FirstInteger(file, *e, v, &integer); !s) return s;
  on = integer ? (v & 1) != 0 : v != 0;
  return Status::Ok();
}

bool RealAsFraction(double value, double tolerance, int64_t* numerator, int64_t* denominator) {
  if (!std::isfinite(value)) return false;
  const double x = std::fabs(value);
  const double limit = value < 0 ? 2147483647.0 : 4294967295.0;
  if (x > limit) return false;
  // Continued fraction convergents h/k of x, kept while both fit; the first
  // within the tolerance is the simplest fraction that close.
  double h1 = 1, h2 = 0, k1 = 0, k2 = 1, r = x;
  for (int i = 0; i < 64; ++i) {
    const double a = std::floor(r);
    const double h = a * h1 + h2, k = a * k1 + k2;
    if (h > limit || k > limit) break;
    h2 = h1;
    h1 = h;
    k2 = k1;
    k1 = k;
    if (std::fabs(h / k - x) <= tolerance * x) break;
    const double frac = r - a;
    if (frac < 1e-300) break;
    r = 1 / frac;
  }
  if (k1 < 1) return false;  // not reached: the first convergent is floor(x) / 1
  *numerator = static_cast<int64_t>(value < 0 ? -h1 : h1);
  *denominator = static_cast<int64_t>(k1);
  return true;
}

double PairQuotient(uint32_t numerator, uint32_t denominator, PairSign sign, bool signedUntyped) {
  if (sign == PairSign::kSigned || (sign == PairSign::kUntyped && signedUntyped))
    return static_cast<double>(static_cast<int32_t>(numerator)) / static_cast<double>(static_cast<int32_t>(denominator));
  return static_cast<double>(numerator) / static_cast<double>(denominator);
}

// Rational fields that cameras and converters store at another type (a
// DOUBLE FNumber, a SHORT FocalLength, an ExposureBiasValue of four SHORTs)
// are read as that type; only a value of no numeric type is taken as the
// raw pair of its first 8 bytes.
Status ReadRational(CExifImage& file, uint16_t tag, uint32_t& numerator, uint32_t& denominator, uint16_t* type,
                    PairSign* sign) {
  Status failure;
  const TIFF_ENTRY* e = file.Reader().FindExif(tag, &failure);
  if (!e) return failure;
  if (type) *type = e->type;
  PairSign how = PairSign::kUntyped;
  int64_t n = 0, d = 1;
  switch (e->type) {
    case 1: case 3: case 4: case 5: case 6: case 8: case 9: case 10: case 11: case 12: {
      TagNumber v;
      if (Status s = ReadTagNumber(file, *e, 0, v); !s) return s;
      if (v.kind == TagNumber::kRational) {
        n = v.numerator;
        d = v.denominator;
        how = e->type == 10 ? PairSign::kSigned : PairSign::kUnsigned;
      } else if (v.kind == TagNumber::kInteger) {
        n = v.integer;
        how = (e->type == 6 || e->type == 8 || e->type == 9) ? PairSign::kSigned : PairSign::kUnsigned;
      } else {
        // A FLOAT holds about 7 significant digits, a DOUBLE about 16.
        if (!RealAsFraction(v.real, e->type == 11 ? 1e-7 : 1e-12, &n, &d)) return Status::Quiet();
        how = v.real < 0 ? PairSign::kSigned : PairSign::kUnsigned;
      }
      numerator = static_cast<uint32_t>(n);
      denominator = static_cast<uint32_t>(d);
      break;
    }
    default: {
      CTagValue value(e);
      if (Status s = FetchIfOutOfLine(file, value); !s) return s;
      if (!value.Data() || value.Size() < 8) return Status::Quiet();
      uint32_t a, b;
      std::memcpy(&a, value.Data(), 4);
      std::memcpy(&b, value.Data() + 4, 4);
      if (!file.Reader().m_stream.IsLittleEndian()) {
        Swap4(&a);
        Swap4(&b);
      }
      numerator = a;
      denominator = b;
    }
  }
  if (sign) *sign = how;
  return Status::Ok();
}

Status ReadDimensions(CExifImage& file, CSize& out) {
  int64_t v;
  bool integer;
  Status failure;
  const TIFF_ENTRY* x = file.Reader().FindExif(kTagPixelXDimension, &failure);
  if (!x) return failure;
  if (Status s = FirstInteger(file, *x, v, &integer); !s) return s;
  out.cx = static_cast<int>(v);
  const TIFF_ENTRY* y = file.Reader().FindExif(kTagPixelYDimension, &failure);
  if (!y) return failure;
  if (Status s = FirstInteger(file, *y, v, &integer); !s) return s;
  out.cy = static_cast<int>(v);
  return Status::Ok();
}

}  // namespace tsk
