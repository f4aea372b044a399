/*
 * Fetches the thumbnail through a short-lived handle and returns it only if it begins FF D8.
 */
#include "thumbnail_bytes.h"

#include "error_text.h"
#include "exif_handle.h"

namespace tessark_cli {

std::string ReadThumbnail(const std::string& path) {
  std::string bytes;
  {
    ExifHandle handle;
    ClearError();
    if (!handle.Open(path, 1) || !handle.Thumbnail(&bytes)) bytes.clear();
  }
  // The handle is already destroyed here, so this also clears anything its destructor reported.
  ClearError();
  if (bytes.size() < 3 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8)
    return {};
  return bytes;
}

}  // namespace tessark_cli
