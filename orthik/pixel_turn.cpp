/*
 * Builds the turned grid by walking the output in row order and fetching each pixel from the
 * source position that the operation's inverse mapping gives.
 */
#include "orthik/pixel_turn.h"

#include <cstring>

namespace orthik {

void TurnPixels(const uint8_t* in, int w, int h, int bpp, Operation op, uint8_t* out, bool* swapped) {
  const bool swaps = op == Operation::kRotate90 || op == Operation::kRotate270 || op == Operation::kTranspose ||
                     op == Operation::kTransverse;
  *swapped = swaps;
  // A 3 x 2 grid turned by kRotate90 comes out 2 x 3.
  const int ow = swaps ? h : w, oh = swaps ? w : h;
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      // The source pixel that op moves to (x, y).
      int sx = x, sy = y;
      switch (op) {
        case Operation::kHFlip: sx = w - 1 - x; break;
        case Operation::kVFlip: sy = h - 1 - y; break;
        // Clockwise: with h = 2, output (0, 0) reads source (0, 1), the bottom-left pixel.
        case Operation::kRotate90: sx = y, sy = h - 1 - x; break;
        case Operation::kRotate180: sx = w - 1 - x, sy = h - 1 - y; break;
        case Operation::kRotate270: sx = w - 1 - y, sy = x; break;
        case Operation::kTranspose: sx = y, sy = x; break;
        case Operation::kTransverse: sx = w - 1 - y, sy = h - 1 - x; break;
        case Operation::kNone: break;
      }
      // Rows are packed without padding, and in and out must not overlap, since pixels already
      // written may still be needed as source.
      std::memcpy(out + (size_t(y) * ow + x) * bpp, in + (size_t(sy) * w + sx) * bpp, bpp);
    }
}

}  // namespace orthik
