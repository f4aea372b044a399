// Lossless transforms of a JPEG file through the transform service.
#ifndef TSK_TRANSFORM_FLIP_ROTATE_H
#define TSK_TRANSFORM_FLIP_ROTATE_H

#include "tessark/extra.h"
#include "tessark/types.h"

namespace tsk {

// Flips source into destination, top to bottom when vertical is nonzero.
// One reading of the source serves the check that it is a JPEG file (else
// ERR_NOT_JPEG) and the transform. The destination's thumbnail, when it
// carries one, is hidden in the bytes written: the service copies the
// thumbnail unchanged, so it no longer shows the picture's orientation, and
// it is never visible in the destination, not even for a moment. Every
// failure is reported with its reason (see TransformJpeg).
BOOL FlipJpeg(const char* source, const char* destination, int vertical);
// Rotates clockwise by 90, 180 or 270 degrees, likewise. A multiple of 360
// gives 1 and writes nothing; any other angle reports ERR_BAD_ANGLE; in both
// cases after the check that the service accepts the source, whose failure
// is reported with its reason as a transform's would be (the source not
// read, with the OS's reason; cut short; too large for the memory limit; no
// memory; not a JPEG file).
BOOL RotateJpeg(const char* source, const char* destination, unsigned degrees);
// Any operation with its options (tessark/extra.h, tskExifJpgTransform).
BOOL TransformJpeg(const char* source, const char* destination, const TSK_TRANSFORM& how);

}  // namespace tsk

#endif  // TSK_TRANSFORM_FLIP_ROTATE_H
