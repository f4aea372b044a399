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
// How the two 32-bit numbers ReadRational gives are to be read.
enum class PairSign : uint8_t {
  kUnsigned,  // RATIONAL, an unsigned integer type, a real not below 0
  kSigned,    // SRATIONAL, a signed integer type, a negative real: cast to int32_t
  kUntyped,   // a type with no numeric reading: the value's first 8 bytes
};
// The first value of an Exif-directory tag as a numerator and a
// denominator, read by its stored type, in host order: a RATIONAL or
// SRATIONAL as stored (an SRATIONAL's fields hold the bits of signed
// numbers); BYTE, SHORT, LONG and their signed forms as value / 1; FLOAT
// and DOUBLE as the simplest fraction within the type's precision
// (tsk::RealAsFraction), a quiet failure when none fits 32 bits. A value of
// another type (ASCII, UNDEFINED, a type number past the table) is taken as
// the pair of its first 8 bytes, a quiet failure when it holds fewer. *type
// and *sign, when given, get the stored type and the reading of the pair.
Status ReadRational(CExifImage& file, uint16_t tag, uint32_t& numerator, uint32_t& denominator,
                    uint16_t* type = nullptr, PairSign* sign = nullptr);
// The simplest fraction whose quotient lies within relative tolerance of
// value, with a denominator from 1 and both numbers fitting 32 bits
// (signed ones for a negative value). False for a value that is not finite
// or whose integer part does not fit.
bool RealAsFraction(double value, double tolerance, int64_t* numerator, int64_t* denominator);
// numerator / denominator read as sign says; an untyped pair as signed
// when signedUntyped is set (each field keeps its own reading of those).
double PairQuotient(uint32_t numerator, uint32_t denominator, PairSign sign, bool signedUntyped);

// PixelXDimension into out.cx, then PixelYDimension into out.cy, each the
// first value read as its type (a SHORT is 16 bits, a LONG 32). out.cx is
// set when PixelXDimension is read, whatever becomes of PixelYDimension.
Status ReadDimensions(CExifImage& file, CSize& out);

}  // namespace tsk

#endif  // TSK_EXIF_FIELD_READERS_H
