/*
 * Copies a byte range of a source into memory, after checking the range against the source's
 * length.
 */
#include "jpeg/range_read.h"

#include <algorithm>

#include "base/errors.h"

namespace tsk {

Status CopyToMemory(ByteSource& src, uint64_t offset, uint64_t n, void* buffer, size_t size, size_t* length) {
  uint64_t total;
  // With offset <= total settled first, total - offset cannot wrap, as offset + n could.
  if (!src.Length(&total) || offset > total || n > total - offset) return Status::Error(ERR_FILE_IO);
  if (length) *length = static_cast<size_t>(n);
  if (!buffer || size == 0) return Status::Ok();
  const size_t want = static_cast<size_t>(std::min<uint64_t>(n, size));
  if (src.ReadAt(offset, buffer, want) != ReadStatus::kOk) return Status::Error(ERR_FILE_IO);
  return Status::Ok();
}

}  // namespace tsk
