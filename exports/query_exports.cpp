// The typed query exports: each reads one field of a loaded handle.
#include <cstdint>

#include "exif/field_readers.h"
#include "exports/handle.h"
#include "tessark/tessark.h"

namespace {

CExifImage& FileOf(void* handle) { return *tsk::ImageOf(handle); }

int UnsignedRational(void* handle, uint16_t tag, unsigned int& num, unsigned int& den) {
  uint32_t n, d;
  if (!tsk::ReadRational(FileOf(handle), tag, n, d)) return 0;
  num = n;
  den = d;
  return 1;
}

}  // namespace

int tskExifGetPictureTakenDate(void* handle, CTime& out) { return tsk::ReadDateTaken(FileOf(handle), out); }

int tskExifGetManufacturerName(void* handle, CString& out) {
  return tsk::ReadCachedMakeOrModel(FileOf(handle), out, TRUE);
}

int tskExifGetInputEquipmentModelName(void* handle, CString& out) {
  return tsk::ReadCachedMakeOrModel(FileOf(handle), out, FALSE);
}

int tskExifIsFlashOn(void* handle, int& on) { return tsk::ReadFlashOn(FileOf(handle), on); }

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

// long is wider than the stored numbers: a RATIONAL's unsigned ones are
// zero-extended, an SRATIONAL's signed ones sign-extended (and so is any
// other type's pair).
int tskExifGetExposureTime(void* handle, long& num, long& den) {
  uint32_t n, d;
  uint16_t type;
  if (!tsk::ReadRational(FileOf(handle), tsk::kTagExposureTime, n, d, &type)) return 0;
  if (type == 5) {
    num = static_cast<long>(n);
    den = static_cast<long>(d);
  } else {
    num = static_cast<int32_t>(n);
    den = static_cast<int32_t>(d);
  }
  return 1;
}

int tskExifGetValidImgDimension(void* handle, CSize& out) { return tsk::ReadDimensions(FileOf(handle), out); }
