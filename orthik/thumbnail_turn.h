// A thumbnail turned through its pixels: for a thumbnail that a lossless
// operation would have to trim (its size is not whole MCUs in the
// direction the operation trims), which would leave it showing less than
// the picture it previews.
#ifndef ORTHIK_THUMBNAIL_TURN_H
#define ORTHIK_THUMBNAIL_TURN_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "orthik/lossless.h"

namespace orthik {

// Decodes the JPEG image at jpeg (size bytes), gives its pixels op and
// encodes them again into *out: of the source's size turned by op, grey
// for a grey source, else colour with the source's chroma subsampling
// (turned with the image), at the quality whose size comes closest to the
// source's. False, with *out untouched, for an image that cannot be read
// without a warning, a CMYK image, one of more than 4 million pixels, and
// when TurboJPEG is missing or memory runs out.
bool ReencodeTurned(const uint8_t* jpeg, size_t size, Operation op, std::vector<uint8_t>* out);

}  // namespace orthik

#endif  // ORTHIK_THUMBNAIL_TURN_H
