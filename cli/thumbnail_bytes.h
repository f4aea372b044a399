// The embedded thumbnails of files, in memory: the library writes each to a
// file of a private temporary directory, which is read back and removed.
#ifndef TESSARK_CLI_THUMBNAIL_BYTES_H
#define TESSARK_CLI_THUMBNAIL_BYTES_H

#include <string>

namespace tessark_cli {

class ThumbnailReader {
 public:
  ThumbnailReader() = default;
  // Removes the directory and what is left in it.
  ~ThumbnailReader();
  ThumbnailReader(const ThumbnailReader&) = delete;
  ThumbnailReader& operator=(const ThumbnailReader&) = delete;

  // The thumbnail's bytes; empty when the file has none, it cannot be
  // read, or what it holds is not a JPEG image (a page cannot show it).
  std::string Read(const std::string& path);

 private:
  std::string dir_;  // made on first use, mode 700
};

}  // namespace tessark_cli

#endif  // TESSARK_CLI_THUMBNAIL_BYTES_H
