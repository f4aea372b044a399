// The exports that detect the sound clip and write it to a file.
#include "jpeg/exif_file.h"
#include "jpeg/sound_clip.h"
#include "tessark/tessark.h"

int tskExifHasAudio(void* handle) {
  auto* file = static_cast<CExifFile*>(handle);
  return file ? FindClip(*file, nullptr) : 0;
}

// A null path makes FindClip stop once the clip is located, so the answer then matches
// tskExifHasAudio.
int tskExifGetAudio(void* handle, const char* path) {
  auto* file = static_cast<CExifFile*>(handle);
  return file ? FindClip(*file, path) : 0;
}

// Gives -1 when the begin call or the clip search fails, 0 when the copy fails, otherwise 1.
int tskGetExifAudioData(const char* path, const char* outputPath) {
  void* handle = nullptr;
  if (!tskExifGetDataBegin(path, 0, &handle)) return -1;
  int result;
  if (!tskExifHasAudio(handle))
    result = -1;
  else if (!outputPath)
    result = 1;
  else
    result = tskExifGetAudio(handle, outputPath) ? 1 : 0;
  tskExifGetDataEnd(handle);
  return result;
}
