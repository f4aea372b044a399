// Images of one container, seeded with its builder files: WebP files: the RIFF chunk walk and the EXIF chunk.
#include "fuzz/image_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tsk::fuzz::FuzzImage(data, size);
  return 0;
}
