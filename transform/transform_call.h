// One call of the transform service with the library's error reports.
#ifndef TSK_TRANSFORM_TRANSFORM_CALL_H
#define TSK_TRANSFORM_TRANSFORM_CALL_H

#include "tessark/orthik.h"

namespace tsk {

// Runs request from source to destination. Returns 1 on success; on
// failure reports the service's reason once, with the library's code for
// it (ERR_NOT_JPEG with the module's text, ERR_MEMORY, ERR_FILE_IO,
// TSK_ERR_IMAGE_TOO_LARGE, TSK_ERR_NOT_EXACT, TSK_ERR_NO_CODEC,
// TSK_ERR_BAD_ARGUMENT), and returns 0.
int CallTransform(const char* source, const char* destination, const ORTHIK_REQUEST& request);

// When TurboJPEG cannot be loaded, reports TSK_ERR_NO_CODEC with the
// loader's reason and returns true; otherwise reports nothing.
bool ReportedNoCodec();

}  // namespace tsk

#endif  // TSK_TRANSFORM_TRANSFORM_CALL_H
