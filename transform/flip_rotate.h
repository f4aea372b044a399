// Lossless flips and rotations of a JPEG file through the transform service.
#ifndef TSK_TRANSFORM_FLIP_ROTATE_H
#define TSK_TRANSFORM_FLIP_ROTATE_H

#include "tessark/types.h"

namespace tsk {

// Flips source into destination, top to bottom when vertical is nonzero.
// A source the service does not accept reports ERR_NOT_JPEG. When the source
// is an Exif file the destination's thumbnail is hidden afterwards: the
// service copies the thumbnail unchanged, so it no longer shows the
// picture's orientation. The result stands whatever that step gives.
BOOL FlipJpeg(const char* source, const char* destination, int vertical);
// Rotates clockwise by 90, 180 or 270 degrees, likewise. A multiple of 360
// gives 1 and writes nothing; any other angle reports ERR_BAD_ANGLE.
BOOL RotateJpeg(const char* source, const char* destination, unsigned degrees);

}  // namespace tsk

#endif  // TSK_TRANSFORM_FLIP_ROTATE_H
