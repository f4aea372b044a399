/*
 * Captures the OS error for a new failure and picks the report that fits a finished one.
 */
#include "base/status.h"

#include "base/errors.h"

namespace tsk {

Status Status::Error(int code) { return OsError(code, HandledOsError()); }

int ReportFailure(const Status& s) {
  // These two kinds also satisfy reports(), so they must be tested first.
  if (s.replace()) return ReportReplaceError(s.osError());
  if (s.notJpeg()) return ReportNotJpeg();
  if (s.reports()) return ReportWith(s.message(), s.code(), s.osError());
  return 0;
}

}  // namespace tsk
