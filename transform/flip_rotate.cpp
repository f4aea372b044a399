/*
 * Turns flip, rotate and general transform calls into one request to the transform service. Each
 * entry point checks its arguments first and refuses bad ones with a library code; what passes
 * goes to CallTransform, whose result comes back whole. Flips and right-angle rotations share Run
 * and its fixed options, while TransformJpeg maps the caller's own flags.
 */
#include "transform/flip_rotate.h"

#include "base/errors.h"
#include "tessark/orthik.h"
#include "transform/transform_call.h"

namespace tsk {
namespace {

// The library passes operations and copy modes to the service by number.
static_assert(int(TSK_XFORM_HFLIP) == ORTHIK_OP_HFLIP && int(TSK_XFORM_VFLIP) == ORTHIK_OP_VFLIP &&
              int(TSK_XFORM_ROTATE90) == ORTHIK_OP_ROTATE90 && int(TSK_XFORM_ROTATE180) == ORTHIK_OP_ROTATE180 &&
              int(TSK_XFORM_ROTATE270) == ORTHIK_OP_ROTATE270 && int(TSK_XFORM_TRANSPOSE) == ORTHIK_OP_TRANSPOSE &&
              int(TSK_XFORM_TRANSVERSE) == ORTHIK_OP_TRANSVERSE && int(TSK_XFORM_AUTO) == ORTHIK_OP_AUTO);
// TransformJpeg stores how.copy in the request unconverted, so the two sets of numbers must stay
// equal.
static_assert(int(TSK_COPY_ALL) == ORTHIK_COPY_ALL && int(TSK_COPY_EXIF) == ORTHIK_COPY_EXIF &&
              int(TSK_COPY_NONE) == ORTHIK_COPY_NONE);

bool BadPath(const char* path) { return !path || !*path; }

// Callers have checked both paths already. Copy mode and memory limit keep the zero that the
// initializer gives them.
TransformStatus Run(const char* source, const char* destination, int operation) {
  ORTHIK_REQUEST rq = {};
  rq.operation = operation;
  rq.flags = ORTHIK_HIDE_THUMBNAIL;
  return CallTransform(source, destination, rq);
}

}  // namespace

TransformStatus FlipJpeg(const char* source, const char* destination, int vertical) {
  if (BadPath(source) || BadPath(destination)) return TransformStatus::Refused(TSK_ERR_BAD_ARGUMENT);
  return Run(source, destination, vertical ? ORTHIK_OP_VFLIP : ORTHIK_OP_HFLIP);
}

TransformStatus RotateJpeg(const char* source, const char* destination, unsigned degrees) {
  if (BadPath(source) || BadPath(destination)) return TransformStatus::Refused(TSK_ERR_BAD_ARGUMENT);
  // Angles are not reduced to a quarter turn: 720 % 360 is 0 and succeeds, but 450 % 360 is 90 and
  // is still refused.
  if (degrees != 90 && degrees != 180 && degrees != 270) {
    // Checked before the angle is judged, so an unreadable source with 45 degrees returns the
    // source's failure, not ERR_BAD_ANGLE.
    if (TransformStatus s = CheckSource(source); !s) return s;
    if (degrees % 360 == 0) return TransformStatus::Ok();  // nothing to turn: the destination is not written
    return TransformStatus::Refused(ERR_BAD_ANGLE);
  }
  return Run(source, destination,
             degrees == 90 ? ORTHIK_OP_ROTATE90 : degrees == 180 ? ORTHIK_OP_ROTATE180 : ORTHIK_OP_ROTATE270);
}

TransformStatus TransformJpeg(const char* source, const char* destination, const TSK_TRANSFORM& how) {
  if (BadPath(source) || BadPath(destination)) return TransformStatus::Refused(TSK_ERR_BAD_ARGUMENT);
  constexpr int kFlags = TSK_XFORM_PERFECT | TSK_XFORM_SHOWN | TSK_XFORM_KEEP_ORIENTATION;
  // Keeping the orientation needs the shown-picture flag unless the operation is automatic: with a
  // plain horizontal flip it is refused. The range tests rely on HFLIP and AUTO being the lowest
  // and highest operation numbers.
  if (how.operation < TSK_XFORM_HFLIP || how.operation > TSK_XFORM_AUTO || (how.flags & ~kFlags) ||
      ((how.flags & TSK_XFORM_KEEP_ORIENTATION) && !(how.flags & TSK_XFORM_SHOWN) &&
       how.operation != TSK_XFORM_AUTO) ||
      how.copy < TSK_COPY_ALL || how.copy > TSK_COPY_NONE)
    return TransformStatus::Refused(TSK_ERR_BAD_ARGUMENT);
  ORTHIK_REQUEST rq = {};
  rq.operation = how.operation;
  rq.copy = how.copy;
  // A shown-picture operation turns the thumbnail with the picture; a
  // pixel operation hides it, since it no longer shows the picture.
  rq.flags = (how.flags & TSK_XFORM_PERFECT ? ORTHIK_PERFECT : 0) |
             (how.flags & TSK_XFORM_SHOWN ? ORTHIK_SHOWN : ORTHIK_HIDE_THUMBNAIL) |
             (how.flags & TSK_XFORM_KEEP_ORIENTATION ? ORTHIK_KEEP_ORIENTATION : 0);
  // Passed on unchecked; a limit that is too small comes back as the service's failure.
  rq.memoryLimit = how.memoryLimit;
  return CallTransform(source, destination, rq);
}

}  // namespace tsk
