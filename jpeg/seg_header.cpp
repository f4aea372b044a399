/*
 * Loads a record of whatever size its class gives, from bytes the source holds or through a read,
 * and tests for a JPEG's opening marker.
 */
#include "jpeg/seg_header.h"

#include <cstring>

#include "base/errors.h"

tsk::ReadStatus CJpegSegHeader::Read(tsk::ByteSource& source, uint64_t pos) {
  const size_t size = static_cast<size_t>(Size());
  size_t avail = 0;
  if (const uint8_t* held = source.Span(pos, &avail); held && avail >= size) {
    Parse(held);  // the bytes the source holds: no copy, no read
    return tsk::ReadStatus::kOk;
  }
  // A derived record's Size() must not exceed kMaxSize, or the read would overrun this buffer.
  uint8_t raw[kMaxSize];
  const tsk::ReadStatus status = source.ReadAt(pos, raw, size);
  // A short or failed read skips Parse, so the fields keep their earlier values.
  if (status == tsk::ReadStatus::kOk) Parse(raw);
  return status;
}

void CJpegSegHeader::Parse(const uint8_t* raw) {
  std::memcpy(marker, raw, 2);
  std::memcpy(length, raw + 2, 2);
}

namespace tsk {

Status ReadStartOfImage(ByteSource& source) {
  uint8_t soi[2];
  const ReadStatus status = source.ReadAt(0, soi, 2);
  if (status == ReadStatus::kError) return Status::Error(ERR_FILE_IO);
  if (status != ReadStatus::kOk || soi[0] != 0xFF || soi[1] != 0xD8) return Status::Quiet();
  return Status::Ok();
}

}  // namespace tsk
