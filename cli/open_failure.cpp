#include "open_failure.h"

#include "file_walk.h"
#include "tessark/tessark.h"

namespace tessark_cli {

std::optional<Failure> OpenFailure(const std::string& path) {
  if (std::optional<Failure> f = ReportedFailure()) {
    ExplainReadFailure(*f);
    return f;
  }
  // The library refuses a file without the start-of-image marker silently;
  // for a person that is a fault of the file given.
  if (JpegContent(path) != Content::kJpeg) return Failure{TSK_ERR_NOT_JPEG, "not a JPEG file"};
  return std::nullopt;
}

}  // namespace tessark_cli
