// Whole-file reads of sources and all-or-nothing writes of destinations,
// through the platform layer.
#ifndef ORTHIK_FILE_IO_H
#define ORTHIK_FILE_IO_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orthik {

// Sources larger than this are refused; no camera JPEG comes near it.
constexpr uint64_t kMaxSourceBytes = uint64_t(1) << 30;

struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

// Reads the whole file at path (exclusive open, closed again before
// returning). False when it cannot be opened or read, is empty, is larger
// than kMaxSourceBytes, or changes length while being read; *osError (when
// not null) then tells why: the errno value of a failed open or read,
// ENOMEM when the buffer could not be had, EFBIG for a file too large, 0 for
// an empty or changing file.
bool ReadWholeFile(const char* path, FileBytes* out, int* osError = nullptr);

// Writes data to a new temporary file beside destination, flushes it to
// the disk and renames it onto destination. On any failure the temporary
// file is removed, destination is left as it was, and the result is false.
// Fails without touching destination while another open of the platform
// layer holds it.
bool ReplaceFile(const char* destination, const uint8_t* data, size_t size);

}  // namespace orthik

#endif  // ORTHIK_FILE_IO_H
