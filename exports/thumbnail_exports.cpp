// The exports that detect, extract, hide and restore the DCF thumbnail.
#include "exports/handle.h"
#include "base/errors.h"
#include "base/status.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

int tskExifHasDCFThumb(void* handle) {
  CExifImage* image = tsk::ImageOf(handle);
  return image ? tsk::Report(image->HasThumbnail()) : 0;
}

int tskExifGetDCFThumb(void* handle, const char* path) {
  CExifImage* image = tsk::ImageOf(handle);
  if (!image) return 0;
  // Checked after the handle, so a bad handle gets one report, not two.
  if (!path) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  return tsk::Report(image->WriteThumbnail(path));
}

int tskEnableDCFThumb(const char* path, int enable) {
  if (!path) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  // This works on a file by path, not on a registered handle, so no image needs to be open and
  // nothing is left to release.
  return tsk::Report(tsk::EnableThumbnail(path, enable));
}
