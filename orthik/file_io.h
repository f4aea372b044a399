// Whole-file reads of sources and all-or-nothing writes of destinations,
// through the platform layer.
#ifndef ORTHIK_FILE_IO_H
#define ORTHIK_FILE_IO_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "orthik/lossless.h"
#include "platform/page_buffer.h"

namespace orthik {

// Sources larger than this are refused; no camera JPEG comes near it.
constexpr uint64_t kMaxSourceBytes = uint64_t(1) << 30;

struct FileBytes {
  tsk::PageBuffer data;
  size_t size = 0;
};

// Reads the whole file at path (exclusive open, closed again before
// returning). False when it cannot be opened or read, is empty, is larger
// than kMaxSourceBytes, or changes length while being read; *osError (when
// not null) then tells why: the errno value of a failed open or read,
// ENOMEM when the buffer could not be had, EFBIG for a file too large, 0 for
// an empty or changing file.
bool ReadWholeFile(const char* path, FileBytes* out, int* osError = nullptr);

// Replaces destination with the bytes of output, written piece by piece
// (never gathered into one buffer), through the platform's one replacement
// routine (platform/atomic_file.h): a symbolic link is followed and its file
// replaced, keeping its mode; a destination that is no regular file, is
// write-protected or held by another open is refused. On any failure
// destination is left as it was, nothing is left beside it, and the result
// is false.
bool ReplaceFile(const char* destination, const Output& output);

}  // namespace orthik

#endif  // ORTHIK_FILE_IO_H
