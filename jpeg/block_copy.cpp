#include "jpeg/block_copy.h"

#include <errno.h>

#include <memory>
#include <string>

#include "base/errors.h"
#include "platform/env.h"
#include "platform/temp_file.h"

namespace tsk {
namespace {

void CloseQuietly(std::unique_ptr<FileHandle>& file) {
  if (!file) return;
  try {
    file->Close();
  } catch (const CException&) {
  }
  file.reset();
}

}  // namespace

BOOL CopyToFile(ByteSource& src, uint64_t offset, uint64_t n, const char* outputPath) {
  // A run that goes past the end of the image is refused before the output
  // is touched, so an existing output is not replaced for nothing; it is
  // reported as the short read it would be.
  uint64_t length;
  if (!src.Length(&length) || offset > length || n > length - offset) return ReportError(ERR_FILE_IO);
  std::unique_ptr<uint8_t[]> buffer;
  try {
    buffer = NewArray<uint8_t>(kCopyBlock);
  } catch (const CException&) {
    return ReportError(ERR_MEMORY);
  }
  if (!outputPath || !*outputPath) return 0;
  Env* env = Env::Current();

  // The output is held for the whole copy: one that another open holds (the
  // image itself, a file another handle has open) is left untouched, and no
  // other open can take it before the finished copy replaces it. Any open
  // failure but "no such file yet" is a failed output open.
  int err = 0;
  std::unique_ptr<FileHandle> guard;
  try {
    guard = env->Open(outputPath, kOpenReadExclusive, &err);
  } catch (const CException&) {
    return 0;
  }
  if (!guard && err != ENOENT) return 0;

  // The bytes go to a new file beside the output, renamed over it only when
  // complete: a failure, or a process killed mid-copy, never leaves part of
  // the run at the output path, and an existing output keeps its bytes.
  std::string tempPath;
  std::unique_ptr<FileHandle> out = CreateTempFileBeside(outputPath, "part", &tempPath, &err);
  if (!out) {
    CloseQuietly(guard);
    return 0;
  }
  const uint64_t fullBlocks = n ? (n - 1) / kCopyBlock : 0;
  const auto rest = static_cast<unsigned>(n - fullBlocks * kCopyBlock);
  bool ok = true;
  try {
    uint64_t at = offset;
    auto block = [&](unsigned size) {
      if (src.ReadAt(at, buffer.get(), size) != ReadStatus::kOk) return false;
      at += size;
      out->Write(buffer.get(), size);
      return true;
    };
    for (uint64_t i = 0; ok && i < fullBlocks; ++i) ok = block(kCopyBlock);
    if (ok) ok = block(rest);
    if (ok) out->Close();
  } catch (const CException&) {
    ok = false;
  }
  out.reset();
  if (ok) ok = env->Rename(tempPath, outputPath) == 0;
  if (!ok) env->Remove(tempPath);
  CloseQuietly(guard);
  return ok ? 1 : ReportError(ERR_FILE_IO);
}

}  // namespace tsk
