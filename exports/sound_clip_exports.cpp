// The exports that detect the sound clip and write it to a file.
#include "exports/handle.h"
#include "jpeg/sound_clip.h"
#include "base/errors.h"
#include "base/status.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

int tskExifHasAudio(void* handle) {
  CExifImage* image = tsk::ImageOf(handle);
  return image ? tsk::Report(FindClip(image->Jpeg(), nullptr)) : 0;
}

// A null output path is a bad argument here (not the presence test that
// FindClip makes of it).
int tskExifGetAudio(void* handle, const char* path) {
  CExifImage* image = tsk::ImageOf(handle);
  if (!image) return 0;
  if (!path) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  return tsk::Report(FindClip(image->Jpeg(), path));
}

int tskGetExifAudioData(const char* path, const char* outputPath) {
  if (!path) {
    tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
    return -1;
  }
  std::unique_ptr<CExifImage> image = tsk::OpenImage(path, 0);
  if (!image) return -1;
  int result;
  if (!tsk::Report(FindClip(image->Jpeg(), nullptr)))
    result = -1;
  else if (!outputPath)
    result = 1;
  else
    result = tsk::Report(FindClip(image->Jpeg(), outputPath));
  image->Close();
  return result;
}
