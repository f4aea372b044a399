// One call of the transform service with the library's error reports.
#ifndef TSK_TRANSFORM_TRANSFORM_CALL_H
#define TSK_TRANSFORM_TRANSFORM_CALL_H

#include "tessark/orthik.h"

namespace tsk {

// Runs request from source to destination. Returns 1 on success; on
// failure reports the service's reason once (see ReportFailure) and
// returns 0.
int CallTransform(const char* source, const char* destination, const ORTHIK_REQUEST& request);

// Whether the service accepts source, as a transform would read it (the
// default memory limit, one coefficient array): 1, or 0 with the reason
// reported once (see ReportFailure). Nothing is written.
int CheckSource(const char* source);

// Reports the failure r describes, with the library's code for it, and
// returns 0: ERR_NOT_JPEG with the module's text; ERR_FILE_IO with the OS
// error kept for a source that could not be read ("source not read: " and
// the OS's words), with none for one cut short ("truncated JPEG data") or
// a destination not written; ERR_MEMORY; TSK_ERR_IMAGE_TOO_LARGE ("image
// too large: needs N MB, limit M MB"); TSK_ERR_NOT_EXACT;
// TSK_ERR_NO_CODEC; TSK_ERR_BAD_ARGUMENT.
int ReportFailure(const ORTHIK_RESULT& r);

}  // namespace tsk

#endif  // TSK_TRANSFORM_TRANSFORM_CALL_H
