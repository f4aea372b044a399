// What a flip, rotation or transform found. The transform layer reports
// nothing: it returns a TransformStatus, and the export makes the one
// report from it (tsk::ReportTransform, exports/transform_report.h). The
// service's failures carry numbers that their reports state (sizes, memory,
// the OS error), which a tsk::Status does not hold, so the service's result
// travels up whole.
#ifndef TSK_TRANSFORM_TRANSFORM_STATUS_H
#define TSK_TRANSFORM_TRANSFORM_STATUS_H

#include "tessark/orthik.h"

namespace tsk {

struct TransformStatus {
  // Success.
  static TransformStatus Ok() { return TransformStatus(); }
  // The library's own checks refused the call with code, reported with no
  // message: TSK_ERR_BAD_ARGUMENT (a null or empty path, an unknown
  // operation, copy mode or flag) or ERR_BAD_ANGLE.
  static TransformStatus Refused(int code) {
    TransformStatus s;
    s.refused = code;
    return s;
  }

  bool ok() const { return refused == 0 && service.status == ORTHIK_OK; }
  explicit operator bool() const { return ok(); }

  // 0, or the code of the refusal.
  int refused = 0;
  // When not refused, the service's answer: ORTHIK_OK, or ORTHIK_ERR_* with
  // the facts of the failure (the OS error of a source not read, the sizes
  // of an image that is not exact, the memory needed and the limit).
  ORTHIK_RESULT service = {};
};

}  // namespace tsk

#endif  // TSK_TRANSFORM_TRANSFORM_STATUS_H
