// The embedded thumbnails of files, in memory, as the library copies them
// out (tskExifGetDCFThumbBytes): nothing is written to any file.
#ifndef TESSARK_CLI_THUMBNAIL_BYTES_H
#define TESSARK_CLI_THUMBNAIL_BYTES_H

#include <string>

namespace tessark_cli {

// The thumbnail's bytes; empty when the file has none, it cannot be read,
// or what it holds is not a JPEG image (a page cannot show it). Clears the
// library's report either way: a missing thumbnail is no failure here.
std::string ReadThumbnail(const std::string& path);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_THUMBNAIL_BYTES_H
