#include "error_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tessark/neskcomm.h"
#include "tessark/tessark.h"

namespace tessark_cli {

const char* ErrorWords(int code) {
  switch (code) {
    case TSK_ERR_MEMORY: return "out of memory";
    case TSK_ERR_BAD_STRING_ID: return "unknown display text id";
    case TSK_ERR_BAD_ANGLE: return "the angle is not 90, 180 or 270 degrees nor a multiple of 360";
    case TSK_ERR_PATH_TOO_LONG: return "the profile file name is longer than 260 characters";
    case TSK_ERR_FILE_IO: return "the file could not be opened, read or written, or its data are cut short";
    case TSK_ERR_NOT_JPEG: return "not a JPEG file";
    default: return "unknown error";
  }
}

void ClearError() { NeskClearErrInfo(); }

std::optional<Failure> ReportedFailure() {
  NESK_ERR_INFO info;
  if (!NeskGetLastErrInfo(&info)) return std::nullopt;
  Failure f;
  f.code = info.code;
  f.message = ErrorWords(info.code);
  // The record's text is fixed-size; never read past it.
  std::string own(info.message, strnlen(info.message, sizeof info.message));
  if (info.hasMessage && !own.empty()) f.message += " (" + own + ")";
  return f;
}

void AddOpenReason(Failure& failure) {
  const int err = NeskGetLastOsError();
  if (err == EWOULDBLOCK) {
    failure.message = kBusy;
  } else if (err != 0) {
    failure.message += ": ";
    failure.message += std::strerror(err);
  }
}

void PrintFailure(const std::string& path, const Failure& failure) {
  std::fprintf(stderr, "tessark: %s: error %d: %s\n", path.c_str(), failure.code, failure.message.c_str());
}

void PrintProblem(const std::string& path, const std::string& message) {
  std::fprintf(stderr, "tessark: %s: %s\n", path.c_str(), message.c_str());
}

}  // namespace tessark_cli
