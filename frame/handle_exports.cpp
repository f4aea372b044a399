// The exports that create, query and release an image file handle.
#include "frame/errors.h"
#include "jpeg/exif_file.h"
#include "platform/env.h"
#include "tessark/tessark.h"

int tskExifGetDataBegin(const char* path, int load, void** handle) {
  std::unique_ptr<CExifFile> file;
  try {
    file = tsk::NewObject<CExifFile>();
  } catch (const CException&) {
    return tsk::ReportError(ERR_MEMORY);
  }
  // When the open or the load fails, file is destroyed on return and *handle is never written.
  if (!file->Open(path, TRUE)) return 0;
  if (load && !file->LoadData()) return 0;
  // The host owns the object until tskExifGetDataEnd; with a null handle it is destroyed here and
  // the call still returns 1.
  if (handle) *handle = file.release();
  return 1;
}

int tskExifGetDataEnd(void* handle) {
  auto* file = static_cast<CExifFile*>(handle);
  if (!file) return 1;
  file->Close();
  delete file;
  return 1;
}

int tskExifIsExifFile(void* handle) { return static_cast<CExifFile*>(handle)->IsExif(); }
