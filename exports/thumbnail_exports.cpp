// The exports that detect, extract, hide and restore the DCF thumbnail.
#include "exports/handle.h"
#include "tessark/tessark.h"

int tskExifHasDCFThumb(void* handle) {
  CExifImage* image = tsk::ImageOf(handle);
  return image ? image->HasThumbnail() : 0;
}

int tskExifGetDCFThumb(void* handle, const char* path) {
  CExifImage* image = tsk::ImageOf(handle);
  return image ? image->WriteThumbnail(path) : 0;
}

int tskEnableDCFThumb(const char* path, int enable) { return tsk::EnableThumbnail(path, enable); }
