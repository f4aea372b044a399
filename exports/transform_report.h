// The one report of a flip, rotation or transform.
#ifndef TSK_EXPORTS_TRANSFORM_REPORT_H
#define TSK_EXPORTS_TRANSFORM_REPORT_H

#include "transform/transform_status.h"

namespace tsk {

// Returns 1 for success. Otherwise makes the one report s stands for and
// returns 0: a refusal's code with no message; for the service's failure,
// ERR_NOT_JPEG with the module's text; ERR_FILE_IO with the OS error kept
// for a source that could not be read ("source not read: " and the OS's
// words), with none for one cut short ("truncated JPEG data"), a
// destination not written or a thumbnail that could not be hidden;
// ERR_MEMORY; TSK_ERR_IMAGE_TOO_LARGE ("image too large: needs N MB, limit
// M MB"); TSK_ERR_NOT_EXACT with the sizes; TSK_ERR_NO_CODEC with the
// loader's reason; TSK_ERR_BAD_ARGUMENT. The export writes
// `return ReportTransform(FlipJpeg(...));`.
int ReportTransform(const TransformStatus& s);

}  // namespace tsk

#endif  // TSK_EXPORTS_TRANSFORM_REPORT_H
