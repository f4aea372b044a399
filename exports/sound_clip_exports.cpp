// The exports that detect the sound clip and write it to a file.
#include "exports/handle.h"
#include "jpeg/sound_clip.h"
#include "tessark/tessark.h"

int tskExifHasAudio(void* handle) {
  CExifImage* image = tsk::ImageOf(handle);
  return image ? FindClip(image->Jpeg(), nullptr) : 0;
}

int tskExifGetAudio(void* handle, const char* path) {
  CExifImage* image = tsk::ImageOf(handle);
  return image ? FindClip(image->Jpeg(), path) : 0;
}

int tskGetExifAudioData(const char* path, const char* outputPath) {
  std::unique_ptr<CExifImage> image = tsk::OpenImage(path, 0);
  if (!image) return -1;
  int result;
  if (!FindClip(image->Jpeg(), nullptr))
    result = -1;
  else if (!outputPath)
    result = 1;
  else
    result = FindClip(image->Jpeg(), outputPath) ? 1 : 0;
  image->Close();
  return result;
}
