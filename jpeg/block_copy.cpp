#include "jpeg/block_copy.h"

#include <memory>

#include "frame/errors.h"
#include "platform/env.h"

namespace tsk {

BOOL CopyToFile(CFile& src, uint64_t n, const char* outputPath) {
  std::unique_ptr<uint8_t[]> buffer;
  try {
    buffer = NewArray<uint8_t>(kCopyBlock);
  } catch (const CException&) {
    return ReportError(ERR_MEMORY);
  }
  CFile out;
  if (!outputPath || !out.Open(outputPath, CFile::modeCreate | CFile::modeWrite)) return 0;

  const uint64_t fullBlocks = n ? (n - 1) / kCopyBlock : 0;
  const auto rest = static_cast<unsigned>(n - fullBlocks * kCopyBlock);
  bool ok = true;
  try {
    auto block = [&](unsigned size) {
      if (src.Read(buffer.get(), size) != size) return false;
      out.Write(buffer.get(), size);
      return true;
    };
    for (uint64_t i = 0; ok && i < fullBlocks; ++i) ok = block(kCopyBlock);
    if (ok && rest) ok = block(rest);
    if (ok) out.Close();
  } catch (const CException&) {
    ok = false;
  }
  if (ok) return 1;
  // Removed before the output is let go (unless its close was what failed),
  // so no other open can take the partial file between close and removal.
  Env::Current()->Remove(outputPath);
  out.Abort();
  return ReportError(ERR_FILE_IO);
}

}  // namespace tsk
