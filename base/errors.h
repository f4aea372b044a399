// Error codes and the one way the library reports them.
//
// Each failure is reported once, where it is detected; the function that
// reports returns 0 and its callers pass the 0 on without reporting again.
#ifndef TSK_BASE_ERRORS_H
#define TSK_BASE_ERRORS_H

#include "tessark/tessark.h"

enum {
  ERR_MODULE_ID = TSK_ERR_MODULE_ID,
  ERR_MEMORY = TSK_ERR_MEMORY,
  ERR_BAD_STRING_ID = TSK_ERR_BAD_STRING_ID,
  ERR_BAD_ANGLE = TSK_ERR_BAD_ANGLE,
  ERR_PATH_TOO_LONG = TSK_ERR_PATH_TOO_LONG,
  ERR_FILE_IO = TSK_ERR_FILE_IO,
  ERR_NOT_JPEG = TSK_ERR_NOT_JPEG,
};

namespace tsk {

// Reports code with no message (ERR_PATH_TOO_LONG carries its own extra
// arguments). Returns 0 so a caller can write `return ReportError(...)`.
// The error service keeps the OS error number that goes with the report:
// called while a file exception is being handled, that exception's; 0 for
// any other failure.
int ReportError(int code);
// Reports code with a message text.
int ReportError(const char* message, int code);
// Reports code for an OS call that failed with errno value osError.
int ReportOsError(int code, int osError);
// Reports ERR_NOT_JPEG with the module's text for it: a JPEG-only operation
// was given another image, or no image.
int ReportNotJpeg();
// Reports ERR_FILE_IO for an output that could not be written or replaced,
// with the reason (an errno value or a platform/atomic_file.h result) as
// the message, so that a full disk, a read-only mount, a protected file and
// a destination that is no regular file read differently.
int ReportReplaceError(int error);

// For tsk::Status (base/status.h): a report with every part given, and the
// OS error of the file exception being handled (0 outside a handler or for
// any other exception).
int ReportWith(const char* message, int code, int osError);
int HandledOsError();

}  // namespace tsk

#endif  // TSK_BASE_ERRORS_H
