#include "base/errors.h"

#include <cerrno>
#include <exception>
#include <string>

#include "base/module.h"
#include "base/string_table.h"
#include "platform/atomic_file.h"
#include "platform/exceptions.h"
#include "tessark/neskcomm.h"

namespace tsk {

int HandledOsError() {
  std::exception_ptr current = std::current_exception();
  if (!current) return 0;
  try {
    std::rethrow_exception(current);
  } catch (const CFileException& e) {
    return e.GetOsError();
  } catch (...) {
  }
  return 0;
}

namespace {

// The error service takes the OS error number from errno at the report;
// the caller's errno is left as it was.
int Report(const char* message, int code, int osError) {
  const int saved = errno;
  // An over-long path is the one report with other detail and category.
  const bool longPath = code == ERR_PATH_TOO_LONG;
  errno = osError;
  c32SetDLLErrInfo(message, code, longPath ? 2 : 0, ERR_MODULE_ID, 1, longPath ? 8 : 1);
  errno = saved;
  return 0;
}

}  // namespace

int ReportError(const char* message, int code) { return Report(message, code, HandledOsError()); }

int ReportError(int code) { return Report(nullptr, code, HandledOsError()); }

int ReportOsError(int code, int osError) { return Report(nullptr, code, osError); }

int ReportWith(const char* message, int code, int osError) { return Report(message, code, osError); }

int ReportReplaceError(int error) {
  const std::string text = ReplaceErrorText(error);
  return Report(text.c_str(), ERR_FILE_IO, error < kErrNotRegularFile ? error : 0);
}

int ReportNotJpeg() {
  char text[260] = "";
  LoadString(g_hInstance, IDS_NOT_JPEG, text, sizeof text);
  return ReportError(text, ERR_NOT_JPEG);
}

}  // namespace tsk
