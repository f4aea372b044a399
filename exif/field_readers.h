// Typed readers of single Exif tags on a loaded handle. Each returns its
// status and reports nothing: a quiet failure for a tag that is not there
// or a value that does not hold the field; the failure of a directory's
// read on demand or of the value's fetch from the file (ERR_FILE_IO,
// ERR_MEMORY), for the export to report.
#ifndef TSK_EXIF_FIELD_READERS_H
#define TSK_EXIF_FIELD_READERS_H

#include <cstdint>
#include <ctime>

#include "base/status.h"
#include "tiff/exif_image.h"
#include "tessark/types.h"

namespace tsk {

enum ExifTag : uint16_t {
  kTagMake = 271,
  kTagModel = 272,
  kTagExposureTime = 33434,
  kTagFNumber = 33437,
  kTagDateTimeOriginal = 36867,
  kTagShutterSpeedValue = 37377,
  kTagApertureValue = 37378,
  kTagExposureBiasValue = 37380,
  kTagFlash = 37385,
  kTagFocalLength = 37386,
  kTagPixelXDimension = 40962,
  kTagPixelYDimension = 40963,
};

// DateTimeOriginal as local time; stores CTime(-1) and fails quietly when
// the date cannot be represented or is none of the calendar (no field is
// carried into the next).
Status ReadDateTaken(CExifImage& file, CTime& out);
// The same, and *fields (when not null) = the local calendar fields of the
// date on success: the clock as written also where the zone skips it.
// A date read once since the last load is not converted again.
Status ReadDateTaken(CExifImage& file, CTime& out, struct tm* fields);
// Make (make nonzero) or Model from IFD0, else IFD1, read from the file.
Status ReadMakeOrModel(CExifImage& file, CString& out, BOOL make);
// The same through the handle's cache: the first non-empty value read stays.
Status ReadCachedMakeOrModel(CExifImage& file, CString& out, BOOL make);
// on = 1 when the flash fired: bit 0 of the Flash value, read as its type.
Status ReadFlashOn(CExifImage& file, int& on);
// The first two 32-bit numbers of an Exif-directory tag's value, in host
// order. Signed rationals are the same bits: cast to int32_t. *type, when
// given, gets the entry's stored type.
Status ReadRational(CExifImage& file, uint16_t tag, uint32_t& numerator, uint32_t& denominator,
                    uint16_t* type = nullptr);
// PixelXDimension into out.cx, then PixelYDimension into out.cy, each the
// first value read as its type (a SHORT is 16 bits, a LONG 32). out.cx is
// set when PixelXDimension is read, whatever becomes of PixelYDimension.
Status ReadDimensions(CExifImage& file, CSize& out);

}  // namespace tsk

#endif  // TSK_EXIF_FIELD_READERS_H
