#include "info_record.h"

#include <cmath>
#include <ctime>

#include "exif_handle.h"
#include "open_failure.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace tessark_cli {

const char* FocalSourceName(FocalSource s) {
  switch (s) {
    case FocalSource::kFile: return "file";
    case FocalSource::kCameraTable: return "camera table";
    case FocalSource::kSensor: return "sensor";
    case FocalSource::kUserFactor: return "user factor";
  }
  return "";
}

const char* FocalSourceWords(FocalSource s) {
  switch (s) {
    case FocalSource::kFile: return "stated by the file";
    case FocalSource::kCameraTable: return "camera's factor from the camera table";
    case FocalSource::kSensor: return "factor measured from the sensor size";
    case FocalSource::kUserFactor: return "user-wide factor, a guess";
  }
  return "";
}

const char* const kTextKeys[kTextCount] = {
    "date",          "time",         "flash",     "shutter_speed", "aperture",      "focal_length",
    "focal_35mm",    "dimension",    "exposure_time", "f_number",  "exposure_bias",
};

namespace {

// The date taken in local time, from the fields the library kept when it
// made the time: no second look at the zone (and its process-wide lock).
std::string LocalIsoTime(void* h) {
  struct tm fields;
  if (!tskExifGetPictureTakenFields(h, &fields)) return {};
  const int year = fields.tm_year + 1900;
  const int two[] = {fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec};
  bool plain = year >= 1000 && year <= 9999;
  for (int v : two) plain = plain && v >= 0 && v <= 99;
  if (plain) {  // what strftime writes for such fields, without its locale work
    char text[] = "YYYY-MM-DDTHH:MM:SS";
    for (int i = 3, y = year; i >= 0; --i, y /= 10) text[i] = static_cast<char>('0' + y % 10);
    for (int k = 0; k < 5; ++k) {
      text[5 + 3 * k] = static_cast<char>('0' + two[k] / 10);
      text[6 + 3 * k] = static_cast<char>('0' + two[k] % 10);
    }
    return std::string(text, sizeof text - 1);
  }
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields) == 0) return {};
  return text;
}

std::optional<int64_t> Integer(void* h, int dir, unsigned tag);

// tskExifGetValidImgDimension needs both; a file with only one of them
// gives the one it has, read at its stored type as the query reads it.
// Pixel counts are unsigned in the file: show the stored number.
void ReadDimensions(void* h, InfoRecord& r) {
  CSize size(0, 0);
  if (tskExifGetValidImgDimension(h, size)) {
    r.width = static_cast<uint32_t>(size.cx);
    r.height = static_cast<uint32_t>(size.cy);
    return;
  }
  enum : unsigned { kTagPixelXDimension = 40962, kTagPixelYDimension = 40963 };
  if (std::optional<int64_t> w = Integer(h, TSK_DIR_EXIF, kTagPixelXDimension)) r.width = static_cast<uint32_t>(*w);
  if (std::optional<int64_t> v = Integer(h, TSK_DIR_EXIF, kTagPixelYDimension)) r.height = static_cast<uint32_t>(*v);
}

// The language of the texts: the user's where the library has a table for
// it (LC_MESSAGES), else English; told once per process.
const char* TextLanguage() {
  static const char* const language = tskGetTextLanguage();
  return language;
}

// The library's display texts in that language.
void ReadTexts(void* h, InfoRecord& r) {
  const char* language = TextLanguage();
  for (unsigned i = 0; i < kTextCount; ++i) {
    char small[128];
    size_t length = 0;
    if (!tskExifGetDataText(h, EXIFSTR_DATE + i, language, small, sizeof small, &length)) continue;
    if (length < sizeof small) {
      r.texts[i] = std::string(small, length);
      continue;
    }
    std::string text(length + 1, '\0');
    if (!tskExifGetDataText(h, EXIFSTR_DATE + i, language, text.data(), text.size(), &length)) continue;
    text.resize(length);
    r.texts[i] = std::move(text);
  }
}

std::optional<int64_t> Integer(void* h, int dir, unsigned tag) {
  long long v = 0;
  if (!tskExifGetTagInteger(h, dir, tag, 0, &v)) return std::nullopt;
  return v;
}

std::optional<double> Number(void* h, int dir, unsigned tag, unsigned index = 0) {
  double v = 0;
  if (!tskExifGetTagNumber(h, dir, tag, index, &v) || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<Rational> FieldRational(void* h, unsigned tag, int (*query)(void*, unsigned int&, unsigned int&)) {
  unsigned int num = 0, den = 0;
  if (!query(h, num, den)) return std::nullopt;
  unsigned type = 0;
  tskExifGetTagInfo(h, TSK_DIR_EXIF, tag, &type, nullptr);
  bool isSigned = type == TSK_TYPE_SRATIONAL || type == TSK_TYPE_SBYTE || type == TSK_TYPE_SSHORT ||
                  type == TSK_TYPE_SLONG;
  if (type == TSK_TYPE_FLOAT || type == TSK_TYPE_DOUBLE) isSigned = Number(h, TSK_DIR_EXIF, tag).value_or(0) < 0;
  if (isSigned) return Rational{static_cast<int32_t>(num), static_cast<int32_t>(den)};
  return Rational{num, den};
}

namespace {

std::optional<std::string> Text(void* h, int dir, unsigned tag) {
  char small[128];
  size_t length = 0;
  if (!tskExifGetTagText(h, dir, tag, small, sizeof small, &length)) return std::nullopt;
  if (length < sizeof small) return std::string(small, length);
  std::string text(length + 1, '\0');
  if (!tskExifGetTagText(h, dir, tag, text.data(), text.size(), &length)) return std::nullopt;
  text.resize(length);
  return text;
}

// Whether text[at .. at + n) holds digits only.
bool Digits(const std::string& text, size_t at, size_t n) {
  if (text.size() < at + n) return false;
  for (size_t i = at; i < at + n; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// Whether the digits of "YYYY:MM:DD HH:MM:SS" name a time of the calendar:
// 30 February or 25:61 is no time, and is not carried into another.
bool CalendarTime(const std::string& d) {
  auto at = [&](size_t i) { return (d[i] - '0') * 10 + (d[i + 1] - '0'); };
  const int year = at(0) * 100 + at(2), month = at(5), day = at(8);
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || at(11) > 23 || at(14) > 59 || at(17) > 59) return false;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return day <= kDays[month - 1] + (month == 2 && leap);
}

// "YYYY:MM:DD HH:MM:SS" as "YYYY-MM-DDTHH:MM:SS", followed by the offset
// when it is "+HH:MM" or "-HH:MM". Empty for a date that is not filled in
// (cameras without a clock write blanks or zeros).
std::optional<std::string> IsoDateTime(const std::optional<std::string>& date, const std::optional<std::string>& offset) {
  if (!date) return std::nullopt;
  const std::string& d = *date;
  if (!(Digits(d, 0, 4) && d[4] == ':' && Digits(d, 5, 2) && d[7] == ':' && Digits(d, 8, 2) && d[10] == ' ' &&
        Digits(d, 11, 2) && d[13] == ':' && Digits(d, 14, 2) && d[16] == ':' && Digits(d, 17, 2)))
    return std::nullopt;
  if (d.compare(0, 10, "0000:00:00") == 0 || !CalendarTime(d)) return std::nullopt;
  std::string iso = d.substr(0, 4) + "-" + d.substr(5, 2) + "-" + d.substr(8, 2) + "T" + d.substr(11, 8);
  if (offset && offset->size() >= 6 && ((*offset)[0] == '+' || (*offset)[0] == '-') && Digits(*offset, 1, 2) &&
      (*offset)[3] == ':' && Digits(*offset, 4, 2))
    iso += offset->substr(0, 6);
  return iso;
}

// GPS tags (the GPS directory's numbers).
enum : unsigned {
  kGpsLatitudeRef = 1, kGpsLatitude = 2, kGpsLongitudeRef = 3, kGpsLongitude = 4,
  kGpsAltitudeRef = 5, kGpsAltitude = 6,
};

// Degrees, minutes and seconds as decimal degrees, negative when the
// reference is the one given (S or W). Absent when a part is missing.
std::optional<double> Degrees(void* h, unsigned tag, unsigned refTag, char negative) {
  double total = 0, scale = 1;
  unsigned type = 0, count = 0;
  if (!tskExifGetTagInfo(h, TSK_DIR_GPS, tag, &type, &count) || count == 0) return std::nullopt;
  for (unsigned i = 0; i < 3 && i < count; ++i, scale *= 60) {
    std::optional<double> part = Number(h, TSK_DIR_GPS, tag, i);
    if (!part) return std::nullopt;
    total += *part / scale;
  }
  std::optional<std::string> ref = Text(h, TSK_DIR_GPS, refTag);
  if (ref && !ref->empty() && ((*ref)[0] == negative || (*ref)[0] == negative + ('a' - 'A'))) total = -total;
  return total;
}

void ReadGps(void* h, GpsPosition& g) {
  g.latitude = Degrees(h, kGpsLatitude, kGpsLatitudeRef, 'S');
  g.longitude = Degrees(h, kGpsLongitude, kGpsLongitudeRef, 'W');
  g.altitude = Number(h, TSK_DIR_GPS, kGpsAltitude);
  if (g.altitude && Integer(h, TSK_DIR_GPS, kGpsAltitudeRef).value_or(0) == 1) g.altitude = -*g.altitude;
}

// Exif tags read by number.
enum : unsigned {
  kTagOrientation = 274, kTagExposureProgram = 34850, kTagIso = 34855, kTagDateTimeOriginal = 36867,
  kTagOffsetTimeOriginal = 36881, kTagExposureBias = 37380, kTagMeteringMode = 37383, kTagFlash = 37385,
  kTagWhiteBalance = 41987, kTagFocalLength35mmFilm = 41989, kTagLensModel = 42036,
};

void ReadTaggedValues(void* h, InfoRecord& r) {
  r.orientation = Integer(h, TSK_DIR_IFD0, kTagOrientation);
  r.iso = Integer(h, TSK_DIR_EXIF, kTagIso);
  r.lensModel = Text(h, TSK_DIR_EXIF, kTagLensModel);
  r.exposureProgram = Integer(h, TSK_DIR_EXIF, kTagExposureProgram);
  r.whiteBalance = Integer(h, TSK_DIR_EXIF, kTagWhiteBalance);
  r.meteringMode = Integer(h, TSK_DIR_EXIF, kTagMeteringMode);
  r.flashValue = Integer(h, TSK_DIR_EXIF, kTagFlash);
  r.exposureBias = Number(h, TSK_DIR_EXIF, kTagExposureBias);
  r.focalLength35mmFilm = Integer(h, TSK_DIR_EXIF, kTagFocalLength35mmFilm);
  r.dateTimeOriginal =
      IsoDateTime(Text(h, TSK_DIR_EXIF, kTagDateTimeOriginal), Text(h, TSK_DIR_EXIF, kTagOffsetTimeOriginal));
  ReadGps(h, r.gps);
}

// Millimetres to show: a product of two decimals, rounded to hundredths so
// that 5.1 x 5.5 is 28.05 rather than 28.049999999999997.
double RoundedMm(double mm) { return std::round(mm * 100.0) / 100.0; }

void ReadFocal35mm(void* h, InfoRecord& r) {
  double mm = 0;
  int detected = 0, rule = 0;
  if (tskExifGetE35mmFocalLengthRule(h, &mm, &detected, &rule) && std::isfinite(mm)) {
    r.focal35mm = RoundedMm(mm);
    r.focal35mmDetected = detected != 0;
    switch (rule) {
      case TSK_FOCAL_FILE: r.focal35mmSource = FocalSource::kFile; break;
      case TSK_FOCAL_CAMERA_TABLE: r.focal35mmSource = FocalSource::kCameraTable; break;
      case TSK_FOCAL_SENSOR: r.focal35mmSource = FocalSource::kSensor; break;
      default: r.focal35mmSource = FocalSource::kUserFactor; break;
    }
  }
}

// A JPEG cut short inside its image data (a copy or download that
// stopped) still answers every query; the record says the file is damaged.
void ReadCompleteness(void* h, InfoRecord& r) {
  if (r.container != TSK_CONTAINER_JPEG) return;
  ClearError();
  int complete = 1;
  if (tskExifGetImageDataComplete(h, &complete)) {
    if (!complete) r.warnings.push_back(Failure{TSK_ERR_FILE_IO, kImageDataCutShort});
  } else if (std::optional<Failure> f = ReportedFailure()) {
    f->message = "the end of the image data could not be read: " + f->message;
    r.warnings.push_back(*f);
  }
}

// A JPEG without Exif data is no fault, unless it is a file cut short (in
// its segments or its image data): then there is no Exif data to be read.
// complete is tskExifGetFileDataComplete or its memory twin.
template <typename Complete>
std::optional<Failure> CutShortJpeg(Complete complete_of) {
  ClearError();
  int complete = 1;
  if (complete_of(&complete)) {
    if (complete) return std::nullopt;
    return Failure{TSK_ERR_FILE_IO, "truncated JPEG data (cut short before any Exif data)"};
  }
  std::optional<Failure> f = ReportedFailure();
  if (f) ExplainReadFailure(*f);
  return f;
}

}  // namespace

InfoRecord ReadInfo(const std::string& path, bool texts) {
  InfoRecord r;
  r.file = path;
  ClearError();
  ExifHandle handle;
  if (!handle.OpenImage(path, 1)) {
    r.error = ImageOpenFailure(path, &r.container);  // none: an image without Exif data, no fault
    if (!r.error && r.container == TSK_CONTAINER_JPEG)
      r.error = CutShortJpeg([&](int* c) { return tskExifGetFileDataComplete(path.c_str(), c); });
    return r;
  }
  ReadInfoFromHandle(handle.get(), r, texts);
  return r;
}

InfoRecord ReadInfoFromMemory(const void* data, size_t size, const std::string& name) {
  InfoRecord r;
  r.file = name;
  ClearError();
  void* h = nullptr;
  if (!tskExifOpenImageMemory(data, size, 1, &h)) {
    r.error = ImageOpenFailure(data, size, &r.container);
    if (!r.error && r.container == TSK_CONTAINER_JPEG)
      r.error = CutShortJpeg([&](int* c) { return tskExifGetMemoryDataComplete(data, size, c); });
    return r;
  }
  ReadInfoFromHandle(h, r);
  tskExifGetDataEnd(h);
  return r;
}

void ReadInfoFromHandle(void* h, InfoRecord& r, bool texts) {
  r.exif = true;
  if (!tskExifGetContainer(h, &r.container)) r.container = TSK_CONTAINER_JPEG;

  CString text;
  if (tskExifGetManufacturerName(h, text)) r.make = text.str();
  if (tskExifGetInputEquipmentModelName(h, text)) r.model = text.str();
  std::string iso = LocalIsoTime(h);
  if (!iso.empty()) r.dateTaken = iso;
  int on = 0;
  if (tskExifIsFlashOn(h, on)) r.flash = on != 0;
  enum : unsigned { kApertureValue = 37378, kShutterSpeedValue = 37377, kFNumber = 33437, kFocalLength = 37386 };
  r.aperture = FieldRational(h, kApertureValue, tskExifGetAperture);
  r.shutterSpeed = FieldRational(h, kShutterSpeedValue, tskExifGetShutterSpeed);
  long num = 0, den = 0;
  if (tskExifGetExposureTime(h, num, den)) r.exposureTime = Rational{num, den};
  r.fNumber = FieldRational(h, kFNumber, tskExifGetFNumber);
  r.focalLength = FieldRational(h, kFocalLength, tskExifGetFocalLength);
  ReadDimensions(h, r);

  ReadTaggedValues(h, r);
  ReadFocal35mm(h, r);
  if (texts) ReadTexts(h, r);

  r.thumbnail = tskExifHasDCFThumb(h) != 0;
  r.audio = tskExifHasAudio(h) != 0;
  r.queryFailure = ReportedFailure();
  if (r.queryFailure)
    r.warnings.push_back(Failure{r.queryFailure->code, "some values could not be read: " + r.queryFailure->message,
                                 r.queryFailure->osError});
  ReadCompleteness(h, r);
}

}  // namespace tessark_cli
