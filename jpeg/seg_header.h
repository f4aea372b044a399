// Records read from the head of a JPEG marker segment.
#ifndef TSK_JPEG_SEG_HEADER_H
#define TSK_JPEG_SEG_HEADER_H

#include <cstdint>

#include "base/byte_source.h"
#include "base/status.h"

// The 2 marker bytes and the 2 big-endian length bytes of a segment, as they
// stand in the file. Derived records read further bytes after these.
class CJpegSegHeader {
 public:
  virtual ~CJpegSegHeader() = default;
  // Reads the record at pos, all Size() bytes in one read. kShort when the
  // source ended first and kError when the read failed; the fields then
  // hold nothing to go by.
  tsk::ReadStatus Read(tsk::ByteSource& source, uint64_t pos);
  // Bytes the record occupies in the file.
  virtual int Size() const { return 4; }

  bool IsMarker() const { return marker[0] == 0xFF; }
  int AppNumber() const { return marker[1] ^ 0xE0; }
  // The segment length: high byte first.
  unsigned Length() const { return (unsigned(length[0]) << 8) | length[1]; }
  // Where the next segment's marker stands when this record's segment
  // starts at pos: 2 marker bytes and Length() bytes on.
  uint64_t Next(uint64_t pos) const { return pos + Length() + 2; }

  uint8_t marker[2] = {0, 0};
  uint8_t length[2] = {0, 0};

 protected:
  // Fills the fields from the Size() bytes of the record.
  virtual void Parse(const uint8_t* raw);
  // Longest record of any kind.
  static constexpr int kMaxSize = 64;
};

namespace tsk {

// Whether source starts with the start-of-image marker FF D8: success when
// it does, a quiet failure when it does not or is shorter than two bytes,
// ERR_FILE_IO when the read fails. Every walk of a JPEG's segments starts
// here.
Status ReadStartOfImage(ByteSource& source);

}  // namespace tsk

#endif  // TSK_JPEG_SEG_HEADER_H
