#include "open_failure.h"

#include <sys/stat.h>

#include "file_walk.h"
#include "tessark/extra.h"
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
std::optional<Failure> NotJpeg(Content content, int container = 0) {
  if (content == Content::kJpeg) return std::nullopt;
  // An image of another container is read by info, not by the commands
  // that change or extract parts of JPEG files.
  if (const char* name = container != TSK_CONTAINER_JPEG ? ContainerName(container) : nullptr)
    return Failure{TSK_ERR_NOT_JPEG, std::string("not a JPEG file (a ") + name + " image: only info reads it)"};
  return Failure{TSK_ERR_NOT_JPEG, "not a JPEG file"};
}

// An image of no container the library reads is a fault of the file
// given, as for the JPEG-only commands.
std::optional<Failure> NoImage(int container) {
  if (!container) return NotJpeg(Content::kNotJpeg);
  return std::nullopt;
}

// The same, saying so when the file is empty (a copy that never began).
std::optional<Failure> NoImage(int container, bool empty) {
  std::optional<Failure> f = NoImage(container);
  if (f && empty) f->message = "not a JPEG file (an empty file)";
  return f;
}

bool EmptyFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

}  // namespace

std::optional<Failure> ImageOpenFailure(const std::string& path, int* container) {
  if (std::optional<Failure> f = Reported()) return f;
  *container = FileContainer(path);
  return NoImage(*container, *container == 0 && EmptyFile(path));
}

std::optional<Failure> ImageOpenFailure(const void* data, size_t size, int* container) {
  if (std::optional<Failure> f = Reported()) return f;
  *container = ContainerOf(static_cast<const unsigned char*>(data), size);
  return NoImage(*container, size == 0);
}

std::optional<Failure> OpenFailure(const std::string& path) {
  if (std::optional<Failure> f = Reported()) return f;
  const Content content = JpegContent(path);
  return NotJpeg(content, content == Content::kNotJpeg ? FileContainer(path) : 0);
}

std::optional<Failure> OpenFailure(const void* data, size_t size) {
  if (std::optional<Failure> f = Reported()) return f;
  const auto* head = static_cast<const unsigned char*>(data);
  return NotJpeg(ContentOf(head, size), ContainerOf(head, size));
}

}  // namespace tessark_cli
