// The exports that detect the sound clip and write it to a file.
#include "exports/handle.h"
#include "jpeg/sound_clip.h"
#include "base/errors.h"
#include "base/status.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

// An image of another container has no clip; writing one is refused.
int tskExifHasAudio(void* handle) {
  CExifImage* image = tsk::ImageOf(handle);
  if (!image || image->Container() != tsk::Container::kJpeg) return 0;
  return tsk::Report(FindClip(image->Jpeg(), nullptr));
}

// A null output path asks whether the clip is there, as tskExifHasAudio
// does: 1 or 0, no report.
int tskExifGetAudio(void* handle, const char* path) {
  CExifImage* image = tsk::ImageOf(handle);
  if (!image) return 0;
  if (image->Container() != tsk::Container::kJpeg) return path ? tsk::ReportNotJpeg() : 0;
  return tsk::Report(FindClip(image->Jpeg(), path));
}

int tskGetExifAudioData(const char* path, const char* outputPath) {
  if (!path) {
    tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
    return -1;
  }
  std::unique_ptr<CExifImage> image;
  if (!tsk::Report(tsk::OpenJpegImage(path, 0, &image))) return -1;
  int result;
  if (!tsk::Report(FindClip(image->Jpeg(), nullptr)))
    result = -1;
  else if (!outputPath)
    result = 1;
  else
    result = tsk::Report(FindClip(image->Jpeg(), outputPath));
  tsk::Report(image->Close());
  return result;
}
