// The typed query exports: each reads one field of a loaded handle.
#include <cstdint>
#include <ctime>

#include "base/errors.h"
#include "base/status.h"
#include "exif/field_readers.h"
#include "exports/handle.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace {

// Runs read on the object behind handle and reports its status; 0 for a
// handle that is not open (reported by the conversion).
template <class Read>
int WithImage(void* handle, Read read) {
  CExifImage* image = tsk::ImageOf(handle);
  return image ? tsk::Report(read(*image)) : 0;
}

int UnsignedRational(void* handle, uint16_t tag, unsigned int& num, unsigned int& den) {
  uint32_t n, d;
  if (!WithImage(handle, [&](CExifImage& f) { return tsk::ReadRational(f, tag, n, d); })) return 0;
  num = n;
  den = d;
  return 1;
}

}  // namespace

int tskExifGetPictureTakenDate(void* handle, CTime& out) {
  return WithImage(handle, [&](CExifImage& f) { return tsk::ReadDateTaken(f, out); });
}

int tskExifGetPictureTakenFields(void* handle, struct tm* fields) {
  CExifImage* image = tsk::ImageOf(handle);
  if (!image) return 0;
  if (!fields) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  CTime taken;
  struct tm local = {};
  if (!tsk::Report(tsk::ReadDateTaken(*image, taken, &local))) return 0;
  // A time the zone could not break into fields leaves them clear (day 0).
  if (local.tm_mday == 0) return 0;
  *fields = local;
  return 1;
}

int tskExifGetManufacturerName(void* handle, CString& out) {
  return WithImage(handle, [&](CExifImage& f) { return tsk::ReadCachedMakeOrModel(f, out, 1); });
}

int tskExifGetInputEquipmentModelName(void* handle, CString& out) {
  return WithImage(handle, [&](CExifImage& f) { return tsk::ReadCachedMakeOrModel(f, out, 0); });
}

int tskExifIsFlashOn(void* handle, int& on) {
  return WithImage(handle, [&](CExifImage& f) { return tsk::ReadFlashOn(f, on); });
}

int tskExifGetAperture(void* handle, unsigned int& num, unsigned int& den) {
  return UnsignedRational(handle, tsk::kTagApertureValue, num, den);
}

int tskExifGetShutterSpeed(void* handle, unsigned int& num, unsigned int& den) {
  return UnsignedRational(handle, tsk::kTagShutterSpeedValue, num, den);
}

int tskExifGetFocalLength(void* handle, unsigned int& num, unsigned int& den) {
  return UnsignedRational(handle, tsk::kTagFocalLength, num, den);
}

int tskExifGetFNumber(void* handle, unsigned int& num, unsigned int& den) {
  return UnsignedRational(handle, tsk::kTagFNumber, num, den);
}

// long is wider than the stored numbers: a RATIONAL's unsigned ones (and
// those of any unsigned type) are zero-extended, an SRATIONAL's signed ones
// sign-extended, and so is the raw pair of a type that holds no number.
int tskExifGetExposureTime(void* handle, long& num, long& den) {
  uint32_t n, d;
  tsk::PairSign sign;
  if (!WithImage(handle, [&](CExifImage& f) { return tsk::ReadRational(f, tsk::kTagExposureTime, n, d, nullptr, &sign); }))
    return 0;
  if (sign == tsk::PairSign::kUnsigned) {
    num = static_cast<long>(n);
    den = static_cast<long>(d);
  } else {
    num = static_cast<int32_t>(n);
    den = static_cast<int32_t>(d);
  }
  return 1;
}

int tskExifGetValidImgDimension(void* handle, CSize& out) {
  return WithImage(handle, [&](CExifImage& f) { return tsk::ReadDimensions(f, out); });
}
