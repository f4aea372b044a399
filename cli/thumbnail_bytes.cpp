#include "thumbnail_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "error_text.h"
#include "exif_handle.h"

namespace tessark_cli {

ThumbnailReader::~ThumbnailReader() {
  if (dir_.empty()) return;
  ::unlink((dir_ + "/thumb.jpg").c_str());
  ::rmdir(dir_.c_str());
}

std::string ThumbnailReader::Read(const std::string& path) {
  if (dir_.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessark-report-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) return {};
    dir_ = name.data();
  }
  const std::string out = dir_ + "/thumb.jpg";
  {
    ExifHandle handle;
    ClearError();
    if (!handle.Open(path, 1) || !tskExifGetDCFThumb(handle.get(), out.c_str())) {
      ClearError();
      return {};
    }
  }
  std::string bytes;
  int fd = ::open(out.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    if (n < 0) bytes.clear();
    ::close(fd);
  }
  ::unlink(out.c_str());
  if (bytes.size() < 3 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8)
    return {};
  return bytes;
}

}  // namespace tessark_cli
