// Whether a JPEG file's compressed data are all there: a file that a copy
// or a download left cut short ends inside its segments or inside the
// compressed data, without the end-of-image marker.
#ifndef TSK_JPEG_IMAGE_END_H
#define TSK_JPEG_IMAGE_END_H

#include <cstdint>

#include "base/byte_source.h"
#include "base/status.h"

namespace tsk {

// *complete: an end-of-image marker (FF D9) lies in [dataStart, end of
// source). Compressed data never hold that pair (a 0xFF byte in them is
// followed by 0 or a restart marker), so the first one past the segments
// ends the image; bytes after it (a maker's trailer) do not matter. Reads
// the last two bytes, and only when they are not the marker searches
// backwards in blocks as far as dataStart. A failing read is ERR_FILE_IO,
// no block of memory ERR_MEMORY.
Status ImageEndFollows(ByteSource& source, uint64_t dataStart, bool* complete);

// The same for the JPEG in source, whatever its APP segments: walks its
// marker segments from the start of the image first (an image that ends
// inside them is not complete). Bytes that are no JPEG are a quiet failure.
Status JpegComplete(ByteSource& source, bool* complete);
// JpegComplete of the file at path; one that cannot be opened is
// ERR_FILE_IO with the OS's error number.
Status JpegFileComplete(const char* path, bool* complete);

}  // namespace tsk

#endif  // TSK_JPEG_IMAGE_END_H
