// Copies a run of bytes from an open image file into a file of its own.
#ifndef TSK_JPEG_BLOCK_COPY_H
#define TSK_JPEG_BLOCK_COPY_H

#include <cstdint>

#include "base/byte_source.h"
#include "base/status.h"

namespace tsk {

// Bytes moved per read and per write.
constexpr unsigned kCopyBlock = 64000;

// Copies the n bytes at offset of src to outputPath: (n - 1) / kCopyBlock
// full blocks, then the rest, through one buffer. The output is written
// through the one file-replacement routine (platform/atomic_file.h), so the
// output path only ever holds a whole copy or what it held before, and a
// destination that may not be replaced (a directory, FIFO, device, a
// write-protected file, one another open holds such as the image itself) is
// left untouched.
//
// Succeeds once all n bytes were read and written and the copy is in place.
// Every failure is ERR_FILE_IO, with the output as it was: an output refused
// or not written carries the reason (Status::Replace); a run that goes past
// the end of the image is refused before the output is touched; a read that
// comes back short or fails is ERR_FILE_IO as such. A null outputPath is a
// bad argument, "no output path". A buffer that cannot be had is
// ERR_MEMORY.
Status CopyToFile(ByteSource& src, uint64_t offset, uint64_t n, const char* outputPath);

}  // namespace tsk

#endif  // TSK_JPEG_BLOCK_COPY_H
