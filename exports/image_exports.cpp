// The exports that open an image of any container and tell its container.
#include "base/errors.h"
#include "exports/handle.h"
#include "tessark/extra.h"

namespace {

int Register(std::unique_ptr<CExifImage> image, void** handle) {
  if (!image) return 0;
  void* registered = tsk::RegisterImage(std::move(image));
  if (!registered) return 0;
  *handle = registered;
  return 1;
}

}  // namespace

int tskExifOpenImage(const char* path, int load, void** handle) {
  if (!handle || !path) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  return Register(tsk::OpenAnyImage(path, load), handle);
}

int tskExifOpenImageMemory(const void* data, size_t size, int load, void** handle) {
  if (!handle || (!data && size)) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  return Register(tsk::OpenAnyImageMemory(data, size, load), handle);
}

int tskExifGetContainer(void* handle, int* container) {
  CExifImage* image = tsk::ImageOf(handle);
  if (!image) return 0;
  if (!container) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  *container = static_cast<int>(image->Container());
  return 1;
}
