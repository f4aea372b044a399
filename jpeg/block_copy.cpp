#include "jpeg/block_copy.h"

#include <errno.h>

#include <memory>
#include <string>

#include "base/errors.h"
#include "platform/env.h"
#include "platform/atomic_file.h"

namespace tsk {

Status CopyToFile(ByteSource& src, uint64_t offset, uint64_t n, const char* outputPath) {
  // A run that goes past the end of the image is refused before the output
  // is touched, so an existing output is not replaced for nothing; it is
  // reported as the short read it would be.
  uint64_t length;
  if (!src.Length(&length) || offset > length || n > length - offset) return Status::Error(ERR_FILE_IO);
  std::unique_ptr<uint8_t[]> buffer;
  try {
    buffer = NewArray<uint8_t>(kCopyBlock);
  } catch (const CException&) {
    return Status::Error(ERR_MEMORY);
  }
  if (!outputPath) return Status::Message("no output path", ERR_FILE_IO);

  // The bytes go to a temporary file beside the output, put in place only
  // when complete: a failure, or a process killed mid-copy, never leaves
  // part of the run at the output path, and an existing output keeps its
  // bytes. An output that may not be replaced (the image itself while it is
  // held, a directory, a device, a write-protected file) is left untouched.
  int err = 0;
  std::unique_ptr<FileReplacement> out = FileReplacement::Begin(outputPath, &err);
  if (!out) return Status::Replace(err);
  const uint64_t fullBlocks = n ? (n - 1) / kCopyBlock : 0;
  const auto rest = static_cast<unsigned>(n - fullBlocks * kCopyBlock);
  try {
    uint64_t at = offset;
    auto block = [&](unsigned size) {
      if (src.ReadAt(at, buffer.get(), size) != ReadStatus::kOk) return false;
      at += size;
      out->out().Write(buffer.get(), size);
      return true;
    };
    bool ok = true;
    for (uint64_t i = 0; ok && i < fullBlocks; ++i) ok = block(kCopyBlock);
    if (ok) ok = block(rest);
    if (!ok) return Status::Error(ERR_FILE_IO);
  } catch (const CFileException& e) {
    return Status::Replace(e.GetOsError() ? e.GetOsError() : EIO);
  } catch (const CException&) {
    return Status::Error(ERR_FILE_IO);
  }
  err = out->Commit();
  return err ? Status::Replace(err) : Status::Ok();
}

}  // namespace tsk
