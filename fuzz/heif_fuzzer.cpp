// Images of one container, seeded with its builder files: HEIF, HEIC and AVIF files: the box walk, iinf, iloc and the Exif item.
#include "fuzz/image_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tsk::fuzz::FuzzImage(data, size);
  return 0;
}
