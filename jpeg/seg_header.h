// Records read from the head of a JPEG marker segment.
#ifndef TSK_JPEG_SEG_HEADER_H
#define TSK_JPEG_SEG_HEADER_H

#include <cstdint>

#include "platform/cfile.h"

// The 2 marker bytes and the 2 big-endian length bytes of a segment, as they
// stand in the file. Derived records read further bytes after these.
class CJpegSegHeader {
 public:
  virtual ~CJpegSegHeader() = default;
  // Reads the record at the current position. Returns false when the file
  // ended first; the bytes not read keep their previous values. File errors
  // throw CFileException.
  virtual bool Read(CFile& file);
  // Bytes the record occupies in the file.
  virtual int Size() const { return 4; }

  bool IsMarker() const { return marker[0] == 0xFF; }
  int AppNumber() const { return marker[1] ^ 0xE0; }
  // The segment length: high byte first.
  unsigned Length() const { return (unsigned(length[0]) << 8) | length[1]; }
  // Positions the file on the next segment's marker, assuming it stands
  // right after this record: back by Size(), forward by Length() + 2.
  void SkipToNext(CFile& file) const;

  uint8_t marker[2] = {0, 0};
  uint8_t length[2] = {0, 0};

 protected:
  // Reads n bytes into dst; false when fewer were there.
  static bool ReadPart(CFile& file, void* dst, unsigned n);
};

#endif  // TSK_JPEG_SEG_HEADER_H
