#include "exif/field_readers.h"

#include <climits>
#include <cstring>

#include "platform/localtime.h"
#include "tiff/tag_value.h"

namespace tsk {
namespace {

// The fetched value of entry when it lies out of line; null (with ok set)
// when it is in line, ok cleared when the fetch failed.
bool FetchIfOutOfLine(CExifImage& file, CTagValue& value) {
  if (!value.IsOutOfLine()) return true;
  return value.Fetch(file.Reader().m_stream) != 0;
}

// A plain decimal conversion of p .. end: leading blanks and a sign allowed,
// stops at the first non-digit, 0 when there is no number. Saturates instead
// of overflowing.
int ParseDecimal(const uint8_t* p, const uint8_t* end) {
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  long long v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p)
    if (v < INT_MAX) v = v * 10 + (*p - '0');
  if (v > INT_MAX) v = INT_MAX;
  return static_cast<int>(negative ? -v : v);
}

}  // namespace

// The value is "YYYY:MM:DD HH:MM:SS" plus a terminator, 20 bytes. The fields
// are cut at their fixed positions, the last separator standing at byte 16;
// a value too short to hold them all gives 0. Some cameras leave out the
// terminator (19 bytes): the seconds then end with the fetched bytes.
BOOL ReadDateTaken(CExifImage& file, CTime& out) {
  const TIFF_ENTRY* e = file.Reader().FindExif(kTagDateTimeOriginal);
  if (!e) return 0;
  CTagValue value(e);
  if (!FetchIfOutOfLine(file, value)) return 0;
  if (!value.Data() || value.Size() < 17) return 0;
  const uint8_t* d = value.Data();
  const uint8_t* end = d + value.Size();
  // Each field ends where the next separator stands; the seconds run to the
  // first non-digit, inside the fetched bytes.
  const int year = ParseDecimal(d, d + 4);
  const int month = ParseDecimal(d + 5, d + 7);
  const int day = ParseDecimal(d + 8, d + 10);
  const int hour = ParseDecimal(d + 11, d + 13);
  const int minute = ParseDecimal(d + 14, d + 16);
  const int second = ParseDecimal(d + 17, end);
  out = CTime(MakeLocalTime(year, month, day, hour, minute, second));
  return out.GetTime() != -1;
}

BOOL ReadMakeOrModel(CExifImage& file, CString& out, BOOL make) {
  const uint16_t tag = make ? kTagMake : kTagModel;
  CExifReader& r = file.Reader();
  const TIFF_ENTRY* e = r.Find(tag, 0);
  if (!e) e = r.Find(tag, 1);
  if (!e) return 0;
  CTagValue value(e);
  if (!FetchIfOutOfLine(file, value)) return 0;
  if (!value.Data()) {
    out.Empty();
    return 1;
  }
  const char* text = reinterpret_cast<const char*>(value.Data());
  out = CString(text, strnlen(text, value.Size()));
  return 1;
}

BOOL ReadCachedMakeOrModel(CExifImage& file, CString& out, BOOL make) {
  CString& cache = make ? file.m_make : file.m_model;
  if (!cache.IsEmpty()) {
    out = cache;
    return 1;
  }
  if (!ReadMakeOrModel(file, out, make)) return 0;
  cache = out;
  return 1;
}

// The value field is tested as a whole, which gives the same answer in
// either byte order.
BOOL ReadFlashOn(CExifImage& file, int& on) {
  const TIFF_ENTRY* e = file.Reader().FindExif(kTagFlash);
  if (!e) return 0;
  on = e->value != 0;
  return 1;
}

// The entry's type is not tested: any value of at least 8 bytes is taken as
// the pair. A value of fewer bytes holds no whole pair and gives 0.
BOOL ReadRational(CExifImage& file, uint16_t tag, uint32_t& numerator, uint32_t& denominator) {
  const TIFF_ENTRY* e = file.Reader().FindExif(tag);
  if (!e) return 0;
  CTagValue value(e);
  if (!FetchIfOutOfLine(file, value)) return 0;
  if (!value.Data() || value.Size() < 8) return 0;
  uint32_t n, d;
  std::memcpy(&n, value.Data(), 4);
  std::memcpy(&d, value.Data() + 4, 4);
  if (!file.Reader().m_stream.IsLittleEndian()) {
    Swap4(&n);
    Swap4(&d);
  }
  numerator = n;
  denominator = d;
  return 1;
}

namespace {

// A SHORT in a big-endian file sits in the upper half of the reversed value
// field; it is brought back to the number the file stores in the field's
// first two bytes. Every other value is taken whole, as read.
uint32_t DimensionValue(CExifImage& file, const TIFF_ENTRY& e) {
  uint32_t v = e.value;
  if (!file.Reader().m_stream.IsLittleEndian() && e.type == 3) {
    Swap4(&v);
    Swap2(&v);
    v &= 0xFFFF;
  }
  return v;
}

}  // namespace

BOOL ReadDimensions(CExifImage& file, CSize& out) {
  const TIFF_ENTRY* x = file.Reader().FindExif(kTagPixelXDimension);
  if (!x) return 0;
  out.cx = static_cast<int>(DimensionValue(file, *x));
  const TIFF_ENTRY* y = file.Reader().FindExif(kTagPixelYDimension);
  if (!y) return 0;
  out.cy = static_cast<int>(DimensionValue(file, *y));
  return 1;
}

}  // namespace tsk
