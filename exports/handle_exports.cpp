// The exports that create, load, query and release an image file handle.
#include "exports/handle.h"
#include "tessark/tessark.h"

int tskExifGetDataBegin(const char* path, int load, void** handle) {
  std::unique_ptr<CExifImage> image = tsk::OpenImage(path, load);
  if (!image) return 0;
  if (handle) *handle = image.release();
  return 1;
}

int tskExifLoadData(void* handle) { return tsk::ImageOf(handle)->LoadData(); }

int tskExifGetDataEnd(void* handle) {
  CExifImage* image = tsk::ImageOf(handle);
  if (!image) return 1;
  image->Close();
  delete image;
  return 1;
}

int tskExifIsExifFile(void* handle) { return tsk::ImageOf(handle)->IsExif(); }
