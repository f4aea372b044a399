// The body the container targets share: an image of any container opened
// from memory and from a file, asked every question, and held to what the
// library promises for containers other than JPEG.
#ifndef TSK_FUZZ_IMAGE_TARGET_H
#define TSK_FUZZ_IMAGE_TARGET_H

#include <cstddef>
#include <cstdint>

namespace tsk::fuzz {

void FuzzImage(const uint8_t* data, size_t size);

}  // namespace tsk::fuzz

#endif  // TSK_FUZZ_IMAGE_TARGET_H
