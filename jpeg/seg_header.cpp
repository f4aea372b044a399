/*
 * Fills a segment record from bytes the source already holds, or else through a stack buffer;
 * virtual Size and Parse let one Read serve derived records.
 */
#include "jpeg/seg_header.h"

#include <cstring>

tsk::ReadStatus CJpegSegHeader::Read(tsk::ByteSource& source, uint64_t pos) {
  const size_t size = static_cast<size_t>(Size());
  size_t avail = 0;
  if (const uint8_t* held = source.Span(pos, &avail); held && avail >= size) {
    Parse(held);  // the bytes the source holds: no copy, no read
    return tsk::ReadStatus::kOk;
  }
  // A derived Size() must stay within kMaxSize to fit here.
  uint8_t raw[kMaxSize];
  const tsk::ReadStatus status = source.ReadAt(pos, raw, size);
  if (status == tsk::ReadStatus::kOk) Parse(raw);
  return status;
}

void CJpegSegHeader::Parse(const uint8_t* raw) {
  std::memcpy(marker, raw, 2);
  std::memcpy(length, raw + 2, 2);
}
