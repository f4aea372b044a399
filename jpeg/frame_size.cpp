#include "jpeg/frame_size.h"

#include "base/errors.h"
#include "jpeg/seg_header.h"

namespace tsk {

Status ReadFrameSize(ByteSource& source, uint32_t* width, uint32_t* height) {
  if (Status s = ReadStartOfImage(source); !s) return s;
  ReadStatus status;
  uint64_t pos = 2;
  CJpegSegHeader header;
  // Fill bytes count as steps too, so the walk ends on every input.
  for (int steps = 0; steps < 1024; ++steps) {
    status = header.Read(source, pos);
    if (status == ReadStatus::kError) return Status::Error(ERR_FILE_IO);
    if (status != ReadStatus::kOk || !header.IsMarker()) return Status::Quiet();
    const uint8_t m = header.marker[1];
    if (m == 0xFF) {
      ++pos;
      continue;
    }
    if (m == 0xDA || m == 0xD9) return Status::Quiet();  // scan or end: no frame before it
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      // Precision, then the height and the width, each two bytes, high first.
      uint8_t frame[5];
      status = source.ReadAt(pos + 4, frame, sizeof frame);
      if (status == ReadStatus::kError) return Status::Error(ERR_FILE_IO);
      if (status != ReadStatus::kOk) return Status::Quiet();
      const uint32_t h = (uint32_t(frame[1]) << 8) | frame[2];
      const uint32_t w = (uint32_t(frame[3]) << 8) | frame[4];
      if (w == 0 || h == 0) return Status::Quiet();
      *width = w;
      *height = h;
      return Status::Ok();
    }
    // Markers without a length (TEM, RSTn) stand alone.
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (header.Length() < 2) return Status::Quiet();
    pos = header.Next(pos);
  }
  return Status::Quiet();
}

}  // namespace tsk
