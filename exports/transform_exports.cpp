// The exports of the lossless transforms.
#include "tessark/tessark.h"
#include "transform/flip_rotate.h"

int tskExifJpgFlip(const char* source, const char* destination, int vertical) {
  return tsk::FlipJpeg(source, destination, vertical);
}

int tskExifJpgRotate(const char* source, const char* destination, unsigned int degrees) {
  return tsk::RotateJpeg(source, destination, degrees);
}
