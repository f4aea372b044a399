// Copies a run of bytes from an open image file into a file of its own.
#ifndef TSK_JPEG_BLOCK_COPY_H
#define TSK_JPEG_BLOCK_COPY_H

#include <cstdint>

#include "base/byte_source.h"
#include "tessark/types.h"

namespace tsk {

// Bytes moved per read and per write.
constexpr unsigned kCopyBlock = 64000;

// Copies the n bytes at offset of src to outputPath with
// exclusive access: (n - 1) / kCopyBlock full blocks, then the rest, through
// one buffer. The bytes are written to a new file beside the output and
// renamed over it once complete, so the output path only ever holds a whole
// copy or what it held before.
//
// Returns 1 once all n bytes were read and written and the copy is in place.
// An output that cannot be opened (a missing directory, a file another
// handle holds, the image itself) gives 0 without a report and is left
// untouched. A run that goes past the end of the image is refused before the
// output is touched, and a read that comes back short, or a read, write,
// close or rename that fails, reports ERR_FILE_IO and gives 0, with the
// output as it was.
BOOL CopyToFile(ByteSource& src, uint64_t offset, uint64_t n, const char* outputPath);

}  // namespace tsk

#endif  // TSK_JPEG_BLOCK_COPY_H
