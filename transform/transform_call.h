// One call of the transform service, with its result for the export to
// report.
#ifndef TSK_TRANSFORM_TRANSFORM_CALL_H
#define TSK_TRANSFORM_TRANSFORM_CALL_H

#include "tessark/orthik.h"
#include "transform/transform_status.h"

namespace tsk {

// Runs request from source to destination and returns the service's
// result: ORTHIK_OK on success, else its failure. Reports nothing.
TransformStatus CallTransform(const char* source, const char* destination, const ORTHIK_REQUEST& request);

// Whether the service accepts source, as a transform would read it (the
// default memory limit, one coefficient array): ORTHIK_OK, or the reason it
// does not. Nothing is written, nothing reported.
TransformStatus CheckSource(const char* source);

}  // namespace tsk

#endif  // TSK_TRANSFORM_TRANSFORM_CALL_H
