// tessark through its exported interface, as a host calls it.
#include <cstdio>
#include <ctime>

#include "bench/readers.h"
#include "tessark/tessark.h"

namespace tsk::bench {
namespace {

// The calendar fields of a local time as Exif writes them, for comparison
// with the peers, which hand out the stored text.
std::string ExifDate(int64_t t) {
  time_t tt = static_cast<time_t>(t);
  struct tm tm;
  // localtime_r returns null for a time whose year does not fit in an int; the date is then left
  // empty.
  if (!localtime_r(&tt, &tm)) return {};
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 come out as 2024:01.
  std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

}  // namespace

// Makes the same library calls with and without out, so a timed pass costs what a checked one
// does. The caller opens h before and closes it after.
uint64_t TypedQueries(void* h, Fields* out) {
  uint64_t sum = 0;
  CString make, model;
  int okMake = tskExifGetManufacturerName(h, make);
  int okModel = tskExifGetInputEquipmentModelName(h, model);
  CTime taken;
  int okDate = tskExifGetPictureTakenDate(h, taken);
  int flash = 0;
  int okFlash = tskExifIsFlashOn(h, flash);
  // Zeroed first, so a query that leaves its outputs alone adds nothing random to the sum.
  unsigned n[5] = {}, d[5] = {};
  int ok[5];
  // The literal subscripts of n and d must follow the order of the enum in Fields, because the
  // loops below pair n[i] and d[i] with ok[i].
  ok[Fields::kAperture] = tskExifGetAperture(h, n[0], d[0]);
  ok[Fields::kShutterSpeed] = tskExifGetShutterSpeed(h, n[1], d[1]);
  ok[Fields::kFocalLength] = tskExifGetFocalLength(h, n[2], d[2]);
  long en = 0, ed = 0;
  ok[Fields::kExposureTime] = tskExifGetExposureTime(h, en, ed);
  // The signed value keeps its 32-bit pattern: -1 becomes 0xFFFFFFFF, and ReadTessarkLine casts it
  // back to int for printing.
  n[3] = static_cast<unsigned>(en);
  d[3] = static_cast<unsigned>(ed);
  ok[Fields::kFNumber] = tskExifGetFNumber(h, n[4], d[4]);
  CSize size;
  int okSize = tskExifGetValidImgDimension(h, size);
  int thumb = tskExifHasDCFThumb(h);

  // The weights make the sum depend on which field holds what: lengths 3 and 5 give 18, but 5 and
  // 3 give 14.
  sum += make.GetLength() + model.GetLength() * 3 + static_cast<uint64_t>(taken.GetTime()) + flash + thumb;
  for (int i = 0; i < 5; ++i) sum = sum * 31 + n[i] + d[i] * 7 + ok[i];
  sum += static_cast<uint64_t>(size.cx) * 5 + static_cast<uint64_t>(size.cy);
  if (out) {
    out->hasMake = okMake;
    out->make = make.str();
    out->hasModel = okModel;
    out->model = model.str();
    out->hasDate = okDate;
    // Without a date the text stays as the caller passed it, which is empty in a fresh Fields.
    if (okDate) out->date = ExifDate(taken.GetTime());
    out->hasFlash = okFlash;
    out->flash = flash;
    for (int i = 0; i < 5; ++i) {
      out->hasRational[i] = ok[i];
      out->num[i] = n[i];
      out->den[i] = d[i];
    }
    out->hasDimensions = okSize;
    out->width = static_cast<uint32_t>(size.cx);
    out->height = static_cast<uint32_t>(size.cy);
    out->hasThumbnail = thumb;
  }
  return sum;
}

uint64_t ReadTessarkTyped(const char* path, Fields* out) {
  void* h = nullptr;
  // A file that cannot be opened returns 1 and leaves opened false; there is then no handle to
  // end.
  if (!tskExifGetDataBegin(path, 1, &h)) return 1;
  if (out) out->opened = true;
  uint64_t sum = TypedQueries(h, out);
  tskExifGetDataEnd(h);
  return sum;
}

uint64_t ReadTessarkLine(const char* path, Fields* out) {
  // Opened on the first call and kept, so later files do not pay for the open.
  static FILE* sink = std::fopen("/dev/null", "w");
  void* h = nullptr;
  if (!tskExifGetDataBegin(path, 1, &h)) return 1;
  // Filled even when out is null, since the output line is made from it.
  Fields f;
  uint64_t sum = TypedQueries(h, &f);
  tskExifGetDataEnd(h);
  if (out) *out = f;
  // Must follow the copy, which overwrites opened with the false that f still holds.
  if (out) out->opened = true;
  char line[512];
  const int n = std::snprintf(line, sizeof line, "%s\t%s\t%s\t%s\t%d\t%u/%u\t%u/%u\t%u/%u\t%d/%d\t%u/%u\t%ux%u\n", path,
                              f.make.c_str(), f.model.c_str(), f.date.c_str(), f.flash, f.num[0], f.den[0], f.num[1],
                              f.den[1], f.num[2], f.den[2], static_cast<int>(f.num[3]), static_cast<int>(f.den[3]),
                              f.num[4], f.den[4], f.width, f.height);
  if (sink && n > 0) std::fwrite(line, 1, static_cast<size_t>(n), sink);
  return sum + static_cast<uint64_t>(n);
}

uint64_t ReadTessarkTexts(const char* path, Fields* out) {
  void* h = nullptr;
  if (!tskExifGetDataBegin(path, 1, &h)) return 1;
  if (out) out->opened = true;
  uint64_t sum = TypedQueries(h, out);
  CString text;
  for (unsigned id = EXIFSTR_DATE; id <= EXIFSTR_EXPOSURE_BIAS; ++id) {
    // Emptied each round, so a query that stores nothing counts as length 0, not as the previous
    // text.
    text.Empty();
    sum += tskExifGetDataString(h, id, text) + static_cast<uint64_t>(text.GetLength()) * id;
    // Pushed whatever the query returned, so texts[i] belongs to id EXIFSTR_DATE + i.
    if (out) out->texts.push_back(text.str());
  }
  tskExifGetDataEnd(h);
  return sum;
}

}  // namespace tsk::bench
