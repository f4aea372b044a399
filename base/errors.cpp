#include "base/errors.h"

#include "tessark/neskcomm.h"

namespace tsk {

int ReportError(const char* message, int code) {
  // An over-long path is the one report with other detail and category.
  const bool longPath = code == ERR_PATH_TOO_LONG;
  c32SetDLLErrInfo(message, code, longPath ? 2 : 0, ERR_MODULE_ID, 1, longPath ? 8 : 1);
  return 0;
}

int ReportError(int code) { return ReportError(nullptr, code); }

}  // namespace tsk
