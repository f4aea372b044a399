#include "transform/transform_call.h"

namespace tsk {
namespace {

// The service's return value decides; a failure whose result names no
// reason counts as a bad argument, as the service's own default is.
TransformStatus FromService(int done, const ORTHIK_RESULT& r) {
  TransformStatus s;
  s.service = r;
  if (done == 1)
    s.service.status = ORTHIK_OK;
  else if (s.service.status == ORTHIK_OK)
    s.service.status = ORTHIK_ERR_BAD_ARGUMENT;
  return s;
}

}  // namespace

TransformStatus CallTransform(const char* source, const char* destination, const ORTHIK_REQUEST& request) {
  ORTHIK_RESULT r = {};
  const int done = OrthikTransform(source, destination, &request, &r);
  return FromService(done, r);
}

TransformStatus CheckSource(const char* source) {
  ORTHIK_RESULT r = {};
  const int done = OrthikGetInfoResult(source, 0, nullptr, &r);
  return FromService(done, r);
}

}  // namespace tsk
