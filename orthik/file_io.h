// Whole-file reads of sources and all-or-nothing writes of destinations,
// through the platform layer.
#ifndef ORTHIK_FILE_IO_H
#define ORTHIK_FILE_IO_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "orthik/lossless.h"
#include "platform/cfile.h"
#include "platform/page_buffer.h"

namespace orthik {

// Sources larger than this are refused; no camera JPEG comes near it.
constexpr uint64_t kMaxSourceBytes = uint64_t(1) << 30;

struct FileBytes {
  tsk::PageBuffer data;
  size_t size = 0;
};

// Reads the whole file at path (shared open, closed again before
// returning; with hold, an exclusive open left open in *hold, for a file
// that is read, changed and replaced: no other writer of this library can
// come between the read and the replacement). False when it cannot be opened or read, is empty, is larger
// than kMaxSourceBytes, or changes length while being read; *osError (when
// not null) then tells why: the errno value of a failed open or read,
// ENOMEM when the buffer could not be had, EFBIG for a file too large, 0 for
// an empty or changing file, EWOULDBLOCK for a file another open holds.
bool ReadWholeFile(const char* path, FileBytes* out, int* osError = nullptr, CFile* hold = nullptr);

// Replaces destination with the bytes of output, written piece by piece
// (never gathered into one buffer), through the platform's one replacement
// routine (platform/atomic_file.h): a symbolic link is followed and its file
// replaced, keeping its mode; a destination that is no regular file, is
// write-protected or held by another open is refused. On any failure
// destination is left as it was, nothing is left beside it, and the result
// is an error: the replacement routine's reason (an errno value or one of
// its own, see tsk::ReplaceErrorText). 0 on success. held is the caller's
// exclusive open of destination from ReadWholeFile, kept until this returns.
int ReplaceFile(const char* destination, const Output& output, CFile* held = nullptr);

}  // namespace orthik

#endif  // ORTHIK_FILE_IO_H
