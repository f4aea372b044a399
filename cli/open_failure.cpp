#include "open_failure.h"

#include <sys/stat.h>

#include "content_kind.h"
#include "file_walk.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace tessark_cli {

namespace {

// The library's report of the failed open, in words; data that ran out are
// named by the container they belong to.
std::optional<Failure> Reported(int container = TSK_CONTAINER_JPEG) {
  std::optional<Failure> f = ReportedFailure();
  if (f) ExplainReadFailure(*f, container);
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
// given, named by what the file holds (text, a video, ...) where its first
// bytes tell it.
std::optional<Failure> NoImage(int container, const unsigned char* head, size_t n) {
  if (container) return std::nullopt;
  const char* kind = head ? ContentKind(head, n) : nullptr;
  return Failure{TSK_ERR_NOT_JPEG, std::string("not an image tessark reads: ") +
                                       (kind ? kind : "no JPEG, TIFF, HEIF, PNG or WebP signature")};
}

bool EmptyFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

}  // namespace

std::optional<Failure> ImageOpenFailure(const std::string& path, int* container) {
  unsigned char head[kContentHeadSize];
  const long n = FileHead(path, head);
  const size_t got = n < 0 ? 0 : static_cast<size_t>(n);
  *container = ContainerOf(head, got);
  if (std::optional<Failure> f = Reported(*container)) return f;
  // No bytes of a file that is not empty (a device, unreadable) tell nothing.
  if (got == 0 && !EmptyFile(path)) return NoImage(*container, nullptr, kContentHeadSize);
  return NoImage(*container, head, got);
}

std::optional<Failure> ImageOpenFailure(const void* data, size_t size, int* container) {
  const auto* head = static_cast<const unsigned char*>(data);
  *container = ContainerOf(head, size);
  if (std::optional<Failure> f = Reported(*container)) return f;
  return NoImage(*container, head, size < kContentHeadSize ? size : kContentHeadSize);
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
