// Reads shared by the container searches: exact reads that tell a source
// that ended from one that failed, big- and little-endian numbers, and the
// check that a found run of bytes is a TIFF block.
#ifndef TSK_CONTAINER_READ_UTIL_H
#define TSK_CONTAINER_READ_UTIL_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/byte_source.h"
#include "container/container.h"

namespace tsk {

// n bytes at offset into dst: kFound, kAbsent when the source ends first,
// kFailed when the read fails.
Search ReadExactly(ByteSource& source, uint64_t offset, void* dst, size_t n);
// The source's length and its first n bytes: kAbsent when the source is
// shorter, kFailed when its length or the read fails.
Search ReadStart(ByteSource& source, uint8_t* head, size_t n, uint64_t* length);

// The length of source into *length: kFound, or kFailed (a read failure)
// when the file's length cannot be had.
Search SourceLength(ByteSource& source, uint64_t* length);
// The same into out, resized to n after the Env allowed the allocation
// (refused or failed: kNoMemory). The caller has
// checked that n bytes lie inside the source.
Search ReadToVector(ByteSource& source, uint64_t offset, size_t n, std::vector<uint8_t>* out);
// Resizes out to n the same way; false when memory was refused.
bool ResizeChecked(std::vector<uint8_t>* out, size_t n);

inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline uint64_t Be64(const uint8_t* p) { return static_cast<uint64_t>(Be32(p)) << 32 | Be32(p + 4); }
inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

// Whether the 4 bytes at p are a TIFF header's byte order mark and magic
// 42, in either byte order.
bool IsTiffHeader(const uint8_t* p);
// Whether the 6 bytes at p are the "Exif\0\0" some writers put before the
// TIFF header.
bool IsExifSignature(const uint8_t* p, size_t n);

// Points block at the TIFF block that fills length bytes of source from
// start, after an "Exif\0\0" signature when the run begins with one:
// kAbsent when no TIFF header stands there.
Search SetTiffWindow(ByteSource& source, uint64_t start, uint64_t length, TiffBlock* block);
// The same for bytes the search decoded.
Search SetTiffBytes(std::vector<uint8_t> bytes, TiffBlock* block);

}  // namespace tsk

#endif  // TSK_CONTAINER_READ_UTIL_H
