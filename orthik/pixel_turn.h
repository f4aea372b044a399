// Flips and rotations of small uncompressed pixel grids, such as the
// palette and RGB thumbnails of a JFXX segment.
#ifndef ORTHIK_PIXEL_TURN_H
#define ORTHIK_PIXEL_TURN_H

#include <cstddef>
#include <cstdint>

#include "orthik/lossless.h"

namespace orthik {

// Writes into out (room for w * h * bytesPerPixel bytes) the w x h grid at
// in, bytesPerPixel bytes a pixel and rows top to bottom, as op shows it.
// The result is w x h, or h x w where op swaps the axes (*swapped true).
void TurnPixels(const uint8_t* in, int w, int h, int bytesPerPixel, Operation op, uint8_t* out, bool* swapped);

}  // namespace orthik

#endif  // ORTHIK_PIXEL_TURN_H
