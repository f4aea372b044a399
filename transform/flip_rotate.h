// Lossless transforms of a JPEG file through the transform service. Each
// returns what it found and reports nothing; the export makes the one report
// (tsk::ReportTransform).
#ifndef TSK_TRANSFORM_FLIP_ROTATE_H
#define TSK_TRANSFORM_FLIP_ROTATE_H

#include "tessark/extra.h"
#include "tessark/types.h"
#include "transform/transform_status.h"

namespace tsk {

// Flips source into destination, top to bottom when vertical is nonzero.
// One reading of the source serves the check that it is a JPEG file
// (ORTHIK_ERR_NOT_JPEG) and the transform. The destination's thumbnail,
// when it carries one, is hidden in the bytes written: the service copies
// the thumbnail unchanged, so it no longer shows the picture's orientation,
// and it is never visible in the destination, not even for a moment. A null
// or empty path is refused with TSK_ERR_BAD_ARGUMENT; every other failure is
// the service's, with its reason.
TransformStatus FlipJpeg(const char* source, const char* destination, int vertical);
// Rotates clockwise by 90, 180 or 270 degrees, likewise. A multiple of 360
// succeeds and writes nothing; any other angle is refused with
// ERR_BAD_ANGLE; in both cases after the check that the service accepts the
// source, whose failure is returned as a transform's would be (the source
// not read, with the OS's reason; cut short; too large for the memory
// limit; no memory; not a JPEG file).
TransformStatus RotateJpeg(const char* source, const char* destination, unsigned degrees);
// Any operation with its options (tessark/extra.h, tskExifJpgTransform); an
// unknown operation, copy mode or flag is refused with TSK_ERR_BAD_ARGUMENT.
TransformStatus TransformJpeg(const char* source, const char* destination, const TSK_TRANSFORM& how);

}  // namespace tsk

#endif  // TSK_TRANSFORM_FLIP_ROTATE_H
