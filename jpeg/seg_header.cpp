#include "jpeg/seg_header.h"

#include <cstring>

tsk::ReadStatus CJpegSegHeader::Read(tsk::ByteSource& source, uint64_t pos) {
  uint8_t raw[kMaxSize];
  const tsk::ReadStatus status = source.ReadAt(pos, raw, static_cast<size_t>(Size()));
  if (status == tsk::ReadStatus::kOk) Parse(raw);
  return status;
}

void CJpegSegHeader::Parse(const uint8_t* raw) {
  std::memcpy(marker, raw, 2);
  std::memcpy(length, raw + 2, 2);
}
