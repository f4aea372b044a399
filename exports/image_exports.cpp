// The exports that open an image of any container and tell its container.
#include <new>

#include "base/errors.h"
#include "base/reader_source.h"
#include "base/status.h"
#include "exports/handle.h"
#include "jpeg/image_end.h"
#include "tessark/extra.h"

namespace {

// Registers the image opened with status opened.
int Register(tsk::Status opened, std::unique_ptr<CExifImage> image, void** handle) {
  // Report gives 0 for a failed status, and the function ends before anything is registered.
  // *handle is written only after RegisterImage succeeds, so on failure the caller's variable
  // keeps its value.
  if (!tsk::Report(opened)) return 0;
  void* registered = tsk::RegisterImage(std::move(image));
  if (!registered) return 0;
  *handle = registered;
  return 1;
}

}  // namespace

int tskExifOpenImage(const char* path, int load, void** handle) {
  if (!handle || !path) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  std::unique_ptr<CExifImage> image;
  // The status is stored in its own statement because argument evaluation order is unspecified:
  // nested inside the Register call, the image could be moved out before the open had filled it.
  const tsk::Status opened = tsk::OpenAnyImage(path, load, &image);
  return Register(opened, std::move(image), handle);
}

int tskExifOpenImageMemory(const void* data, size_t size, int load, void** handle) {
  // A null pointer is accepted only with size 0, which goes on to the opener as empty input; null
  // with size 16 is refused here.
  if (!handle || (!data && size)) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  std::unique_ptr<CExifImage> image;
  const tsk::Status opened = tsk::OpenAnyImageMemory(data, size, load, &image);
  return Register(opened, std::move(image), handle);
}

int tskExifOpenImageReader(const TSK_READER* reader, int load, void** handle) {
  if (!reader || !reader->read || !reader->length || !handle) {
    // Release is called even for a refused reader, provided it has one, so the context is given up
    // on this path too.
    if (reader && reader->release) reader->release(reader->context);
    return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  }
  std::unique_ptr<tsk::ByteSource> source(new (std::nothrow) tsk::ReaderSource(*reader));
  if (!source) {
    // The nothrow allocation gave null, so no source exists to take charge of the reader and
    // release has to be called here.
    if (reader->release) reader->release(reader->context);
    return tsk::ReportError(TSK_ERR_MEMORY);
  }
  std::unique_ptr<CExifImage> image;
  const tsk::Status opened = tsk::OpenAnyImageSource(std::move(source), load, &image);
  return Register(opened, std::move(image), handle);
}

int tskExifGetContainer(void* handle, int* container) {
  CExifImage* image = tsk::ImageOf(handle);
  if (!image) return 0;
  if (!container) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  *container = static_cast<int>(image->Container());
  return 1;
}

int tskExifGetImageDataComplete(void* handle, int* complete) {
  CExifImage* image = tsk::ImageOf(handle);
  if (!image) return 0;
  if (!complete) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  // Jpeg() is reached only for a JPEG container. Any other container gives 0 with no report from
  // this line, and *complete stays as it was.
  if (image->Container() != tsk::Container::kJpeg) return 0;
  bool whole = false;
  if (!tsk::Report(image->Jpeg().ImageDataComplete(&whole))) return 0;
  *complete = whole ? 1 : 0;
  return 1;
}

int tskExifGetFileDataComplete(const char* path, int* complete) {
  if (!path || !complete) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  bool whole = false;
  // The return value says whether the question was answered, not what the answer is: a file found
  // incomplete gives 1 with *complete set to 0, while a failed check gives 0 and leaves *complete
  // alone.
  if (!tsk::Report(tsk::JpegFileComplete(path, &whole))) return 0;
  *complete = whole ? 1 : 0;
  return 1;
}

int tskExifGetReaderDataComplete(const TSK_READER* reader, int* complete) {
  if (!reader || !reader->read || !reader->length || !complete) {
    if (reader && reader->release) reader->release(reader->context);
    return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  }
  // The source lives on the stack for this one check, so there is no allocation to fail as in
  // tskExifOpenImageReader.
  tsk::ReaderSource source(*reader);
  bool whole = false;
  if (!tsk::Report(tsk::JpegComplete(source, &whole))) return 0;
  *complete = whole ? 1 : 0;
  return 1;
}

int tskExifGetMemoryDataComplete(const void* data, size_t size, int* complete) {
  if ((!data && size) || !complete) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  tsk::MemorySource source(data, size);
  bool whole = false;
  if (!tsk::Report(tsk::JpegComplete(source, &whole))) return 0;
  *complete = whole ? 1 : 0;
  return 1;
}
