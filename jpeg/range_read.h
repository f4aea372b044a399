// Reads a run of bytes of an image into a caller's buffer: the in-memory
// counterpart of tsk::CopyToFile, with the same bounds.
#ifndef TSK_JPEG_RANGE_READ_H
#define TSK_JPEG_RANGE_READ_H

#include <cstddef>
#include <cstdint>

#include "base/byte_source.h"
#include "base/status.h"

namespace tsk {

// Stores n in *length (when not null) and copies the first min(n, size)
// bytes of the run of n bytes at offset into buffer (nothing when buffer is
// null or size is 0). A run that goes past the end of the image is
// ERR_FILE_IO before anything is copied, as the short read it would be; a
// read that fails or comes back short is ERR_FILE_IO. Succeeds when the
// bytes asked for were copied.
Status CopyToMemory(ByteSource& src, uint64_t offset, uint64_t n, void* buffer, size_t size, size_t* length);

}  // namespace tsk

#endif  // TSK_JPEG_RANGE_READ_H
