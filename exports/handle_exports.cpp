// The exports that create, load, query and release an image file handle.
#include "base/errors.h"
#include "base/status.h"
#include "exports/handle.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

// Without a place to store the handle the file is not even opened: a handle
// nobody can release would hold it locked for the life of the process.
int tskExifGetDataBegin(const char* path, int load, void** handle) {
  if (!handle || !path) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  std::unique_ptr<CExifImage> image;
  if (!tsk::Report(tsk::OpenImage(path, load, &image))) return 0;
  void* registered = tsk::RegisterImage(std::move(image));
  if (!registered) return 0;
  *handle = registered;
  return 1;
}

int tskExifLoadData(void* handle) {
  CExifImage* image = tsk::ImageOf(handle);
  return image ? tsk::Report(image->LoadData()) : 0;
}

// Null does nothing and gives 1; a handle that is not (or no longer) open
// gives 0 with a report, and nothing is freed.
int tskExifGetDataEnd(void* handle) {
  if (!handle) return 1;
  std::unique_ptr<CExifImage> image = tsk::ReleaseImage(handle);
  if (!image) return 0;
  tsk::Report(image->Close());  // the handle is gone either way
  return 1;
}

int tskExifIsExifFile(void* handle) {
  CExifImage* image = tsk::ImageOf(handle);
  return image ? image->IsExif() : 0;
}
