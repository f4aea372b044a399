// An image file handle of the library, released when the object goes, so
// that each file is closed (and its exclusive hold dropped) before the next.
#ifndef TESSARK_CLI_EXIF_HANDLE_H
#define TESSARK_CLI_EXIF_HANDLE_H

#include <string>

#include "tessark/tessark.h"

namespace tessark_cli {

class ExifHandle {
 public:
  ExifHandle() = default;
  ~ExifHandle() { tskExifGetDataEnd(h_); }
  ExifHandle(const ExifHandle&) = delete;
  ExifHandle& operator=(const ExifHandle&) = delete;

  // tskExifGetDataBegin; its result.
  int Open(const std::string& path, int load) { return tskExifGetDataBegin(path.c_str(), load, &h_); }
  void* get() const { return h_; }

 private:
  void* h_ = nullptr;
};

}  // namespace tessark_cli

#endif  // TESSARK_CLI_EXIF_HANDLE_H
