// The exports that open an image of any container and tell its container.
#include "base/errors.h"
#include "base/status.h"
#include "exports/handle.h"
#include "tessark/extra.h"

namespace {

// Registers the image opened with status opened.
int Register(tsk::Status opened, std::unique_ptr<CExifImage> image, void** handle) {
  // On failure the unfilled or partly opened image, owned by this function, is destroyed on
  // return, and the caller's handle variable keeps its old value.
  if (!tsk::Report(opened)) return 0;
  void* registered = tsk::RegisterImage(std::move(image));
  // RegisterImage has already reported the failure and destroyed the image, so nothing is left to
  // clean up.
  if (!registered) return 0;
  *handle = registered;
  return 1;
}

}  // namespace

int tskExifOpenImage(const char* path, int load, void** handle) {
  if (!handle || !path) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  std::unique_ptr<CExifImage> image;
  // The open needs its own statement: inside the call below, image could be moved out before the
  // opener had filled it, since argument order is unspecified.
  const tsk::Status opened = tsk::OpenAnyImage(path, load, &image);
  return Register(opened, std::move(image), handle);
}

int tskExifOpenImageMemory(const void* data, size_t size, int load, void** handle) {
  if (!handle || (!data && size)) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  std::unique_ptr<CExifImage> image;
  const tsk::Status opened = tsk::OpenAnyImageMemory(data, size, load, &image);
  return Register(opened, std::move(image), handle);
}

int tskExifGetContainer(void* handle, int* container) {
  CExifImage* image = tsk::ImageOf(handle);
  if (!image) return 0;
  if (!container) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  *container = static_cast<int>(image->Container());
  // The out value is written only on success.
  return 1;
}
