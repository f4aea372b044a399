#include "exports/handle.h"

namespace tsk {

CExifImage* ImageOf(void* handle) { return static_cast<CExifImage*>(handle); }

}  // namespace tsk
