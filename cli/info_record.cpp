#include "info_record.h"

#include <ctime>

#include "exif_handle.h"
#include "open_failure.h"
#include "tessark/tessark.h"

namespace tessark_cli {

const char* const kTextKeys[kTextCount] = {
    "date",          "time",         "flash",     "shutter_speed", "aperture",      "focal_length",
    "focal_35mm",    "dimension",    "exposure_time", "f_number",  "exposure_bias",
};

namespace {

std::string LocalIsoTime(const CTime& t) {
  const time_t seconds = static_cast<time_t>(t.GetTime());
  struct tm fields;
  if (!localtime_r(&seconds, &fields)) return {};
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields) == 0) return {};
  return text;
}

template <typename Query>
std::optional<Rational> UnsignedRational(void* h, Query query) {
  unsigned int num = 0, den = 0;
  if (!query(h, num, den)) return std::nullopt;
  return Rational{num, den};
}

// tskExifGetValidImgDimension returns 0 both without a width and with a
// width but no height; in the second case it has stored the width. Whether
// it stored one is told by a second call that starts from another value:
// a width the file holds comes back the same from both.
void ReadDimensions(void* h, InfoRecord& r) {
  CSize size(0, 0);
  if (tskExifGetValidImgDimension(h, size)) {
    r.width = static_cast<uint32_t>(size.cx);
    r.height = static_cast<uint32_t>(size.cy);
    return;
  }
  if (size.cx == 0) {
    CSize probe(1, 0);
    tskExifGetValidImgDimension(h, probe);
    if (probe.cx != 0) return;  // left as it was: no width in the file
  }
  // Pixel counts are unsigned in the file: show the stored number.
  r.width = static_cast<uint32_t>(size.cx);
}

void ReadTexts(void* h, InfoRecord& r) {
  for (unsigned i = 0; i < kTextCount; ++i) {
    CString text;
    if (!tskExifGetDataString(h, EXIFSTR_DATE + i, text)) continue;
    // The exposure bias text succeeds without writing anything when the
    // file has no bias; a bias the file has always gives a text.
    if (EXIFSTR_DATE + i == EXIFSTR_EXPOSURE_BIAS && text.IsEmpty()) continue;
    r.texts[i] = text.str();
  }
}

}  // namespace

InfoRecord ReadInfo(const std::string& path) {
  InfoRecord r;
  r.file = path;
  ClearError();
  ExifHandle handle;
  if (!handle.Open(path, 1)) {
    r.error = OpenFailure(path);  // none: a JPEG file without Exif data, no fault
    return r;
  }
  void* h = handle.get();
  r.exif = true;

  CString text;
  if (tskExifGetManufacturerName(h, text)) r.make = text.str();
  if (tskExifGetInputEquipmentModelName(h, text)) r.model = text.str();
  CTime taken;
  if (tskExifGetPictureTakenDate(h, taken)) {
    std::string iso = LocalIsoTime(taken);
    if (!iso.empty()) r.dateTaken = iso;
  }
  int on = 0;
  if (tskExifIsFlashOn(h, on)) r.flash = on != 0;
  r.aperture = UnsignedRational(h, tskExifGetAperture);
  r.shutterSpeed = UnsignedRational(h, tskExifGetShutterSpeed);
  long num = 0, den = 0;
  if (tskExifGetExposureTime(h, num, den)) r.exposureTime = Rational{num, den};
  r.fNumber = UnsignedRational(h, tskExifGetFNumber);
  r.focalLength = UnsignedRational(h, tskExifGetFocalLength);
  ReadDimensions(h, r);

  double mm = 0;
  int detected = 0;
  if (tskExifGetE35mmFocalLength(h, mm, detected)) {
    r.focal35mm = mm;
    r.focal35mmDetected = detected != 0;
  }
  ReadTexts(h, r);

  r.thumbnail = tskExifHasDCFThumb(h) != 0;
  r.audio = tskExifHasAudio(h) != 0;
  r.queryFailure = ReportedFailure();
  return r;
}

}  // namespace tessark_cli
