// Images of one container, seeded with its builder files: PNG files: the chunk walk, eXIf and the text profiles (tEXt, zTXt, iTXt).
#include "fuzz/image_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tsk::fuzz::FuzzImage(data, size);
  return 0;
}
