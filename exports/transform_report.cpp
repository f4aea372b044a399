#include "exports/transform_report.h"

#include <errno.h>

#include <cstring>
#include <string>

#include "base/errors.h"
#include "platform/atomic_file.h"
#include "platform/turbojpeg.h"
#include "tessark/extra.h"

namespace tsk {
namespace {

constexpr unsigned long long kMiB = 1ull << 20;

std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

std::string OsText(int osError) {
  if (osError == EWOULDBLOCK) return "busy: held by another open";
  return osError ? std::strerror(osError) : "unreadable";
}

// When TurboJPEG cannot be loaded, reports TSK_ERR_NO_CODEC with the
// loader's reason and returns true; otherwise reports nothing.
bool ReportedNoCodec() {
  std::string why;
  if (TurboJpeg(&why)) return false;
  ReportError(("the JPEG codec could not be loaded: " + why).c_str(), TSK_ERR_NO_CODEC);
  return true;
}

int ReportService(const ORTHIK_RESULT& r) {
  const std::string mcu = Size(r.mcuWidth, r.mcuHeight);
  switch (r.status) {
    case ORTHIK_ERR_NOT_JPEG: return ReportNotJpeg();
    case ORTHIK_ERR_TOO_LARGE: {
      // Rounded up, so that "needs" never reads as within the limit.
      const std::string text = "image too large: needs " + std::to_string((r.neededBytes + kMiB - 1) / kMiB) +
                               " MB, limit " + std::to_string(r.limitBytes / kMiB) + " MB";
      return ReportError(text.c_str(), TSK_ERR_IMAGE_TOO_LARGE);
    }
    case ORTHIK_ERR_NO_MEMORY: return ReportError("out of memory for the transform", ERR_MEMORY);
    case ORTHIK_ERR_NOT_EXACT: {
      const std::string text = "not exact: the image is " + Size(r.sourceWidth, r.sourceHeight) +
                               ", not whole blocks of " + mcu + "; trimming would make it " +
                               Size(r.width, r.height);
      return ReportError(text.c_str(), TSK_ERR_NOT_EXACT);
    }
    case ORTHIK_ERR_TOO_SMALL: {
      const std::string text = "not exact: the image is " + Size(r.sourceWidth, r.sourceHeight) +
                               ", less than one block of " + mcu +
                               " in a direction this operation trims, so its edge cannot be moved";
      return ReportError(text.c_str(), TSK_ERR_NOT_EXACT);
    }
    // The OS's reason goes with the report, as for every failed read.
    case ORTHIK_ERR_READ: return ReportWith(("source not read: " + OsText(r.osError)).c_str(), ERR_FILE_IO, r.osError);
    // A read that found no more data, as the Exif reader reports one.
    case ORTHIK_ERR_TRUNCATED: return ReportWith("truncated JPEG data", ERR_FILE_IO, 0);
    // The replacement routine's reason: the OS's, or one of its own refusals.
    case ORTHIK_ERR_WRITE: {
      const std::string text = "destination not written: " + ReplaceErrorText(r.osError ? r.osError : EIO);
      return ReportWith(text.c_str(), ERR_FILE_IO, r.osError < kErrNotRegularFile ? r.osError : 0);
    }
    case ORTHIK_ERR_NO_CODEC:
      if (ReportedNoCodec()) return 0;
      return ReportError("the JPEG codec could not be loaded", TSK_ERR_NO_CODEC);
    case ORTHIK_ERR_THUMBNAIL:
      return ReportError("the thumbnail could not be hidden: its directory lies outside the Exif segment",
                         ERR_FILE_IO);
    default: return ReportError(TSK_ERR_BAD_ARGUMENT);
  }
}

}  // namespace

int ReportTransform(const TransformStatus& s) {
  if (s.ok()) return 1;
  if (s.refused) return ReportError(s.refused);
  return ReportService(s.service);
}

}  // namespace tsk
