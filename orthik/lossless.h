// Lossless transforms of JPEG data in memory over TurboJPEG.
#ifndef ORTHIK_LOSSLESS_H
#define ORTHIK_LOSSLESS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orthik {

enum class Operation { kHFlip, kVFlip, kRotate90, kRotate180, kRotate270 };

struct ImageFacts {
  int width = 0;
  int height = 0;
  int components = 0;
  int subsampling = 0;  // TJSAMP_*
  int mcuWidth = 0;
  int mcuHeight = 0;
  bool progressive = false;
};

// True when jpeg is an image that every Operation can transform: its
// header, every scan and every coefficient are read without an error or a
// warning, each coefficient can be written again, and the image is at least
// one MCU wide and high. Fills facts.
bool Inspect(const uint8_t* jpeg, size_t size, ImageFacts* facts);

// Applies op to jpeg, which must pass Inspect (checked again here), into
// out: DCT coefficients are moved, never decoded to pixels; partial MCUs
// that would move to the top or left edge are trimmed; the APPn and COM
// segments of jpeg are carried over byte for byte; a progressive source
// gives a progressive result.
bool Transform(const uint8_t* jpeg, size_t size, Operation op, std::vector<uint8_t>* out);

// The size of op's result for an image of facts (trimming included).
void ResultSize(const ImageFacts& facts, Operation op, int* width, int* height);

}  // namespace orthik

#endif  // ORTHIK_LOSSLESS_H
