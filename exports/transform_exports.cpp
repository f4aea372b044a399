// The exports of the lossless transforms and the Orientation tag.
#include "base/errors.h"
#include "base/status.h"
#include "exif/tag_reader.h"
#include "exports/handle.h"
#include "exports/transform_report.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"
#include "transform/flip_rotate.h"

int tskExifJpgFlip(const char* source, const char* destination, int vertical) {
  // The paths are passed on unchecked; ReportTransform turns the outcome into 1, or 0 with a
  // report.
  return tsk::ReportTransform(tsk::FlipJpeg(source, destination, vertical));
}

int tskExifJpgRotate(const char* source, const char* destination, unsigned int degrees) {
  return tsk::ReportTransform(tsk::RotateJpeg(source, destination, degrees));
}

int tskExifJpgTransform(const char* source, const char* destination, const TSK_TRANSFORM* how) {
  // The options are dereferenced in the call below, so null has to be stopped here.
  if (!how) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  return tsk::ReportTransform(tsk::TransformJpeg(source, destination, *how));
}

int tskExifJpgApplyOrientation(const char* source, const char* destination) {
  // Zeroing the struct leaves every option other than the operation at zero.
  TSK_TRANSFORM how = {};
  how.operation = TSK_XFORM_AUTO;
  return tsk::ReportTransform(tsk::TransformJpeg(source, destination, how));
}

int tskExifGetOrientation(void* handle, unsigned int* orientation) {
  CExifImage* file = tsk::ImageOf(handle);
  if (!file) return 0;
  if (!orientation) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  tsk::Status failure;
  // 274 (0x0112) is the Orientation tag, looked up in IFD0 only.
  const TIFF_ENTRY* e = tsk::FindTag(*file, tsk::kDirIfd0, 274, &failure);
  if (!e) return tsk::Report(failure);
  tsk::TagNumber n;
  if (!tsk::Report(tsk::ReadTagNumber(*file, *e, 0, n)) || n.kind != tsk::TagNumber::kInteger) return 0;
  // TIFF defines orientations 1 to 8. A stored 0 or 9 gives 0 without a report, and the caller's
  // variable stays as it was.
  if (n.integer < 1 || n.integer > 8) return 0;
  *orientation = static_cast<unsigned>(n.integer);
  return 1;
}
