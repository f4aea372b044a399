/*
 * Presents separate pieces of a source as one continuous run, splitting each read among the pieces
 * it touches.
 */
#include "jpeg/spliced_source.h"

#include <algorithm>
#include <utility>

namespace tsk {

SplicedSource::SplicedSource(ByteSource& base, std::vector<SourcePiece> pieces)
    : base_(base), pieces_(std::move(pieces)) {
  for (const SourcePiece& p : pieces_) length_ += p.size;
}

ReadStatus SplicedSource::ReadAt(uint64_t offset, void* dst, size_t n, size_t* got) {
  auto* out = static_cast<uint8_t*>(dst);
  size_t done = 0;
  uint64_t start = 0;  // of the current piece within this source
  for (const SourcePiece& p : pieces_) {
    if (done == n) break;
    const uint64_t at = offset + done;
    // Skips pieces that end at or before the wanted byte, empty ones included: with sizes 10 and
    // 5, offset 12 passes the first and lands 2 bytes into the second.
    if (at >= start + p.size) {
      start += p.size;
      continue;
    }
    const uint64_t within = at - start;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(p.size - within, n - done));
    size_t read = 0;
    const ReadStatus s = base_.ReadAt(p.offset + within, out + done, take, &read);
    done += read;
    if (s != ReadStatus::kOk) {
      if (got) *got = done;
      return s;
    }
    start += p.size;
  }
  if (got) *got = done;
  // Running out of pieces before n bytes is kShort, with the bytes already copied counted in *got.
  return done == n ? ReadStatus::kOk : ReadStatus::kShort;
}

}  // namespace tsk
