// The exports that open an image held in memory and copy its thumbnail and
// sound clip into a caller's buffer.
#include "base/errors.h"
#include "base/status.h"
#include "exports/handle.h"
#include "jpeg/sound_clip.h"
#include "tessark/extra.h"

int tskExifOpenMemory(const void* data, size_t size, int load, void** handle) {
  // Null data passes only with size 0. The handle pointer is checked before opening, since an
  // image registered without a place for its handle could not be released.
  if (!handle || (!data && size)) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  std::unique_ptr<CExifImage> image;
  if (!tsk::Report(tsk::OpenImageMemory(data, size, load, &image))) return 0;
  void* registered = tsk::RegisterImage(std::move(image));
  if (!registered) return 0;
  *handle = registered;
  return 1;
}

int tskExifGetDCFThumbBytes(void* handle, void* buffer, size_t size, size_t* length) {
  CExifImage* image = tsk::ImageOf(handle);
  if (!image) return 0;
  if (!buffer && size) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  // No container check here: ReadThumbnail gets images of any container and its status decides the
  // result.
  return tsk::Report(image->ReadThumbnail(buffer, size, length));
}

int tskExifGetAudioBytes(void* handle, void* buffer, size_t size, size_t* length) {
  CExifImage* image = tsk::ImageOf(handle);
  if (!image) return 0;
  if (!buffer && size) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  // This must come before Jpeg() is used, because the clip is read from the JPEG object; other
  // containers are refused with a report.
  if (image->Container() != tsk::Container::kJpeg) return tsk::ReportNotJpeg();
  return tsk::Report(ReadClip(image->Jpeg(), buffer, size, length));
}
