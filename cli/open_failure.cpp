#include "open_failure.h"

#include "file_walk.h"
#include "tessark/tessark.h"

namespace tessark_cli {

namespace {

// The library's report of the failed open, in words.
std::optional<Failure> Reported() {
  std::optional<Failure> f = ReportedFailure();
  if (f) ExplainReadFailure(*f);
  return f;
}

// The library refuses a file without the start-of-image marker silently;
// for a person that is a fault of the file given.
std::optional<Failure> NotJpeg(Content content) {
  if (content != Content::kJpeg) return Failure{TSK_ERR_NOT_JPEG, "not a JPEG file"};
  return std::nullopt;
}

}  // namespace

std::optional<Failure> OpenFailure(const std::string& path) {
  if (std::optional<Failure> f = Reported()) return f;
  return NotJpeg(JpegContent(path));
}

std::optional<Failure> OpenFailure(const void* data, size_t size) {
  if (std::optional<Failure> f = Reported()) return f;
  return NotJpeg(ContentOf(static_cast<const unsigned char*>(data), size));
}

}  // namespace tessark_cli
