// Images of one container, seeded with its builder files: TIFF files and TIFF-based raw files (ORF, RW2 magics), the file being the TIFF block.
#include "fuzz/image_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tsk::fuzz::FuzzImage(data, size);
  return 0;
}
